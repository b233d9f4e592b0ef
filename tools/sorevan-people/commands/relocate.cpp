#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"

#include <personmanager.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <vyi18n.h>

namespace
{
const QLatin1String vcardScheme("vcard:/");

// A directory as the vCard source names the files below it: "vcard:/" + its
// absolute, clean path + "/"; a URI prefix (it has a scheme) as it is.
QString prefixOf(const QString &argument)
{
    if (argument.startsWith(vcardScheme) || (argument.contains(QLatin1String(":/")) && !argument.startsWith(QLatin1Char('/')))) {
        return argument;
    }
    return vcardScheme + QDir::cleanPath(QFileInfo(argument).absoluteFilePath()) + QLatin1Char('/');
}

int relocate(const Invocation &invocation)
{
    const QString oldPrefix = prefixOf(invocation.arguments().at(0));
    const QString newPrefix = prefixOf(invocation.arguments().at(1));
    if (oldPrefix == newPrefix) {
        return misuse(i18n("the old and the new place are the same: %1").arg(terminalText(oldPrefix)));
    }
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    PersonManager *const db = PersonManager::instance();
    QSet<QString> stored;
    const QMultiHash<QString, QString> persons = db->allPersons();
    for (auto it = persons.constBegin(); it != persons.constEnd(); ++it) {
        if (it.value().startsWith(oldPrefix)) {
            stored.insert(it.value());
        }
    }
    if (stored.isEmpty()) {
        return fail(i18n("no stored contact lies below %1").arg(terminalText(oldPrefix)));
    }
    // Every card must be in the new tree already: re-keying to files that
    // are not there would detach the people just as the move did.
    if (newPrefix.startsWith(vcardScheme)) {
        QStringList missing;
        for (const QString &contact : std::as_const(stored)) {
            const QString file = (newPrefix + contact.mid(oldPrefix.size())).mid(vcardScheme.size());
            if (!QFileInfo(file).isFile()) {
                missing << file;
            }
        }
        if (!missing.isEmpty()) {
            missing.sort();
            return fail(i18n("the new place lacks %1 of the %2 stored card(s), for example %3; nothing changed")
                            .arg(missing.size())
                            .arg(stored.size())
                            .arg(terminalText(missing.first())));
        }
    }
    QString error;
    const int count = db->relocateContacts(oldPrefix, newPrefix, &error);
    if (count < 0) {
        return fail(i18n("cannot relocate: %1").arg(terminalText(error)));
    }
    out() << count << " contact(s) now below " << terminalText(newPrefix) << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition relocateCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("relocate");
    definition.synopsis = QStringLiteral("OLD NEW");
    definition.summary = i18n("after the cards moved from directory OLD to NEW (or URI prefix OLD to\n"
                              "NEW), re-keys the stored persons; refused when NEW lacks a card");
    definition.minArguments = 2;
    definition.maxArguments = 2;
    definition.argumentsHint = i18n("relocate takes the old and the new directory (or URI prefix)");
    definition.run = relocate;
    return definition;
}
