#ifndef SOREVAN_TEST_STORETESTUTIL_H
#define SOREVAN_TEST_STORETESTUTIL_H

// Direct access to a persons database file, past PersonManager, so that tests
// can seed rows, plant faults and read what the file really holds.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace StoreTest
{
class RawDatabase
{
public:
    explicit RawDatabase(const QString &path)
        : m_name(QStringLiteral("storetest-raw-%1").arg(++counter()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_open = db.open();
    }
    ~RawDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    bool isOpen() const { return m_open; }

    /// Runs @p sql; the error text, empty on success.
    QString exec(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql) ? QString() : query.lastError().text();
    }

    /// The first column of the first row of @p sql.
    QVariant value(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql) || !query.next()) {
            return QVariant();
        }
        return query.value(0);
    }

    /// Every row of the persons table as "contact=id", sorted.
    QStringList rows()
    {
        QStringList result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(QStringLiteral("SELECT contactID, personID FROM persons"))) {
            return {QStringLiteral("error: ") + query.lastError().text()};
        }
        while (query.next()) {
            result << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    /// Inserts rows given as "contact=id".
    QString seed(const QStringList &rows)
    {
        for (const QString &row : rows) {
            const int eq = row.lastIndexOf(QLatin1Char('='));
            QSqlQuery query(QSqlDatabase::database(m_name, false));
            query.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
            query.addBindValue(row.left(eq));
            query.addBindValue(row.mid(eq + 1).toInt());
            if (!query.exec()) {
                return query.lastError().text();
            }
        }
        return QString();
    }

private:
    static int &counter()
    {
        static int n = 0;
        return n;
    }
    QString m_name;
    bool m_open = false;
};

inline QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}
}

#endif
