#include "personmanager_p.h"

#include "core_debug.h"

#include <vyi18n.h>

using Sorevan::PersonResult;

PersonTransaction::PersonTransaction(PersonManagerPrivate *d, PersonResult::Operation operation, const QStringList &arguments)
    : m_d(d)
    , m_operation(operation)
    , m_arguments(arguments)
{
    if (m_d->writing) {
        // A receiver of this object's signals changing it in the middle of a change.
        m_failure = m_d->fail(operation, PersonResult::Busy, arguments,
                              i18n("The persons database is in the middle of another change; try again when it is done."));
        return;
    }
    if (m_d->isOpen && m_d->fileWasReplaced()) {
        // Written into the file that was there before, the change would be lost.
        m_d->reopen();
    }
    const PersonResult refusal = m_d->writeRefusal(operation, arguments);
    if (!refusal.isOk()) {
        m_failure = refusal;
        m_d->lastError = refusal;
        return;
    }
    // A plain BEGIN (what QSqlDatabase::transaction() issues) takes the write
    // lock only at the first write, after MAX(personID) has been read; two
    // processes could then hand out the same new id.
    QSqlQuery begin(m_d->db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qCWarning(LX_PEOPLE_CORE) << "Statement failed:" << QStringLiteral("BEGIN IMMEDIATE") << begin.lastError().text();
        m_failure = m_d->failSql(operation, arguments, begin.lastError());
        return;
    }
    m_active = true;
    m_d->lastSqlError = QSqlError();
    Sorevan::PersonJournal::clearError();
    // Other processes' changes first, so that receivers hear everything in order.
    m_d->catchUp();
    m_d->writing = true;
}

PersonTransaction::~PersonTransaction()
{
    rollback();
}

void PersonTransaction::rollback()
{
    if (!m_active) {
        return;
    }
    m_active = false;
    m_d->writing = false;
    if (!m_d->db.isOpen()) {
        return;
    }
    // SQLite ends the transaction by itself after some failures (a full
    // disk, an I/O error): then there is nothing left to roll back, which is
    // no news.
    QSqlQuery query(m_d->db);
    if (!query.exec(QStringLiteral("ROLLBACK"))) {
        qCDebug(LX_PEOPLE_CORE) << "Nothing to roll back:" << query.lastError().text();
    }
}

bool PersonTransaction::commit()
{
    Q_ASSERT(m_active);
    QSqlQuery query(m_d->db);
    if (query.exec(QStringLiteral("COMMIT"))) {
        m_active = false;
        m_d->writing = false;
        return true;
    }
    qCWarning(LX_PEOPLE_CORE) << "Statement failed:" << QStringLiteral("COMMIT") << query.lastError().text();
    const QSqlError error = query.lastError();
    rollback();
    m_failure = m_d->failSql(m_operation, m_arguments, error);
    return false;
}

PersonResult PersonTransaction::fail(PersonResult::Code code, const QString &text, const QString &detail)
{
    rollback();
    m_failure = m_d->fail(m_operation, code, m_arguments, text, detail);
    return m_failure;
}

PersonResult PersonTransaction::failSql()
{
    // The statement that failed ran on the manager's statements or the journal's.
    const QSqlError error = m_d->lastSqlError.type() != QSqlError::NoError ? m_d->lastSqlError : Sorevan::PersonJournal::lastError();
    rollback();
    m_failure = m_d->failSql(m_operation, m_arguments, error);
    return m_failure;
}
