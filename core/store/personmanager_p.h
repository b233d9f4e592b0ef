#ifndef PERSONMANAGER_P_H
#define PERSONMANAGER_P_H

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <array>

class PersonManagerPrivate
{
public:
    /// The statements used more than once; each is prepared once per connection.
    enum Statement {
        ContactsOfPerson,
        PersonOfContact,
        NewPersonId,
        MoveContact,
        AddContact,
        DissolvePerson,
        DetachContact,
        StatementCount,
    };

    explicit PersonManagerPrivate(const QString &databasePath);
    ~PersonManagerPrivate();

    /// The prepared statement @p which, or null when the database is not usable.
    QSqlQuery *statement(Statement which);

    /// Runs @p which with @p values bound in order; false when it failed or the database is not usable.
    bool exec(Statement which, const QStringList &values);

    /// Runs a one-off statement; false when it failed or the database is not usable.
    bool execDirect(const QString &sql);

    /// Starts a write transaction that holds the write lock from its first statement on.
    bool beginWrite();
    bool commit();
    void rollback();

    QString path;
    QString connectionName;
    QSqlDatabase db;
    std::array<QSqlQuery, StatementCount> queries;
    std::array<bool, StatementCount> prepared{};
    /// Size of the last allPersons() result, to size the next one.
    qsizetype lastPersonsCount = 0;

private:
    void open();
};

#endif
