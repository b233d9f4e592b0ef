#include "personsdatabase.h"

#include "output.h"

#include <personmanager.h>
#include <vyi18n.h>

int failWith(const Sorevan::PersonResult &result)
{
    // "sorevan-people: the persons database ...": the program's messages go on in lower case.
    QString text = result.text().isEmpty() ? result.detail() : result.text();
    if (text.size() > 1 && text.at(0).isUpper() && text.at(1).isLower()) {
        text[0] = text.at(0).toLower();
    }
    if (text.endsWith(QLatin1Char('.')) && text.count(QLatin1Char('.')) == 1) {
        text.chop(1);
    }
    return fail(terminalText(text));
}

QString personsDatabaseProblem(const QString &path)
{
    PersonManager probe(path, PersonManager::ReadOnly);
    if (probe.isOpen()) {
        return QString();
    }
    const Sorevan::PersonResult why = probe.lastError();
    if (why.code() == Sorevan::PersonResult::Busy) {
        return i18n("is busy: another program holds it");
    }
    return i18n("cannot be used (%1)").arg(why.detail().isEmpty() ? why.text() : why.detail());
}

bool preparePersonsDatabase(DatabaseAccess access)
{
    // The framework keeps the first database it opens for the whole process:
    // a command opens it once, in the mode it needs.
    PersonManager *const db =
        PersonManager::instance(QString(), access == DatabaseAccess::ReadOnly ? PersonManager::ReadOnly : PersonManager::ReadWrite);
    Q_ASSERT_X(access == DatabaseAccess::ReadOnly || db->openMode() == PersonManager::ReadWrite, "preparePersonsDatabase",
               "a command that changes merges must prepare the database first");
    if (!db->isOpen()) {
        const Sorevan::PersonResult why = db->lastError();
        if (access == DatabaseAccess::Follow && why.code() == Sorevan::PersonResult::Busy) {
            // The framework tries again while the program runs, and then catches up.
            warn(i18n("the persons database is busy; merges are followed once another program lets go of it"));
            return true;
        }
        failWith(why);
        return false;
    }
    if (access == DatabaseAccess::ReadWrite && db->isReadOnly()) {
        // Said before anything is loaded: every change would be refused.
        failWith(db->writeStatus());
        return false;
    }
    return true;
}

void recordNewCard(const QString &contactUri)
{
    const Sorevan::PersonResult recorded = PersonManager::instance()->recordNewCards({contactUri}, Sorevan::PersonChange::CardCreate);
    if (!recorded.isOk()) {
        warn(i18n("%1 was added, but undo cannot take it back: %2", terminalText(contactUri), terminalText(recorded.text())));
    }
}
