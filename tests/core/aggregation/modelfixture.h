#ifndef SOREVAN_TEST_MODELFIXTURE_H
#define SOREVAN_TEST_MODELFIXTURE_H

// Shared set-up of the persons model tests: a persons database in a
// temporary directory, the in-memory test sources, and a recorder that turns
// the model's row signals into readable strings.

#include "testsupport.h"

#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>

#include <QAbstractItemModel>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace ModelFixture
{
/// Opens the process-wide persons database in @p dir; call first in initTestCase.
inline bool openDatabase(const QTemporaryDir &dir)
{
    QStandardPaths::setTestModeEnabled(true);
    if (!dir.isValid()) {
        return false;
    }
    PersonManager::instance(dir.filePath(QStringLiteral("persondb")));
    return true;
}

/// Dissolves every stored person; no model should be alive.
inline void clearDatabase()
{
    PersonManager *manager = PersonManager::instance();
    const QList<QString> persons = manager->allPersons().uniqueKeys();
    for (const QString &person : persons) {
        manager->unmergeContact(person);
    }
}

/// Merges @p uris through the database and checks that it worked.
inline QString merge(const QStringList &uris)
{
    const QString person = PersonManager::instance()->mergeContacts(uris);
    if (person.isEmpty()) {
        qWarning() << "merge failed for" << uris;
    }
    return person;
}

/// Person URIs of the top-level rows, in row order.
inline QStringList personUris(const QAbstractItemModel &model)
{
    QStringList uris;
    for (int row = 0; row < model.rowCount(); ++row) {
        uris << model.index(row, 0).data(Qt::UserRole).toString();
    }
    return uris;
}

/// The children of a top-level row, as the names of their contacts.
inline QStringList childNames(const QAbstractItemModel &model, int row)
{
    QStringList names;
    const QModelIndex parent = model.index(row, 0);
    for (int child = 0; child < model.rowCount(parent); ++child) {
        names << model.index(child, 0, parent).data(Qt::DisplayRole).toString();
    }
    return names;
}

/**
 * Records row signals as "insert <parent>:[first,last]", "remove ...",
 * "change ...", where <parent> is "root" or the parent's row. About-to
 * signals are checked to pair with their followers; resets and layout
 * changes are recorded so that a test notices them.
 */
class SignalRecorder : public QObject
{
public:
    explicit SignalRecorder(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &p, int f, int l) {
            pending = describe(QStringLiteral("insert"), p, f, l);
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &p, int f, int l) {
            finish(describe(QStringLiteral("insert"), p, f, l));
        });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &p, int f, int l) {
            pending = describe(QStringLiteral("remove"), p, f, l);
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &p, int f, int l) {
            finish(describe(QStringLiteral("remove"), p, f, l));
        });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                    QString entry = describe(QStringLiteral("change"), tl.parent(), tl.row(), br.row());
                    if (br.parent() != tl.parent()) {
                        entry += QStringLiteral(" (corners under different parents)");
                    }
                    if (!roles.isEmpty()) {
                        entry += QStringLiteral(" (roles given)");
                    }
                    events << entry;
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            events << QStringLiteral("reset");
        });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
            events << QStringLiteral("layout");
        });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] {
            events << QStringLiteral("move");
        });
    }

    /// The events so far; clears them.
    QStringList take() { return std::exchange(events, {}); }

    QStringList events;

private:
    static QString describe(const QString &kind, const QModelIndex &parent, int first, int last)
    {
        const QString where = parent.isValid() ? QString::number(parent.row()) : QStringLiteral("root");
        return QStringLiteral("%1 %2:[%3,%4]").arg(kind, where).arg(first).arg(last);
    }

    void finish(const QString &entry)
    {
        events << (entry == pending ? entry : QStringLiteral("unpaired ") + entry + QStringLiteral(" after ") + pending);
        pending.clear();
    }

    QString pending;
};
}

#endif
