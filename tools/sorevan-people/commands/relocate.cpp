#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"

#include <personmanager.h>
#include <vyfileutils.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <vyi18n.h>

#include <sys/stat.h>

namespace
{
const QLatin1String vcardScheme("vcard:/");

// A directory as the vCard source names the files below it: "vcard:/" + its
// absolute, clean path + "/"; a URI prefix (it has a scheme) as it is, but
// always ending in "/", so that ".../b" does not take in ".../bc".
QString prefixOf(const QString &argument)
{
    QString prefix;
    if (argument.startsWith(vcardScheme) || (argument.contains(QLatin1String(":/")) && !argument.startsWith(QLatin1Char('/')))) {
        prefix = argument;
    } else {
        prefix = vcardScheme + QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
    }
    if (!prefix.endsWith(QLatin1Char('/'))) {
        prefix += QLatin1Char('/');
    }
    return prefix;
}

// Whether the card a vCard URI names is a file. The URI holds the path as the
// source decoded it, file names that are not UTF-8 included: encoded back
// the same way, not as UTF-8.
bool isCardFile(const QString &path)
{
    struct stat st;
    return ::stat(VyFileUtils::encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

int relocate(const Invocation &invocation)
{
    for (const QString &argument : invocation.arguments()) {
        if (argument.trimmed().isEmpty()) {
            return misuse(i18n("relocate takes two directories (or URI prefixes), not an empty one"));
        }
    }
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
            if (!isCardFile(file)) {
                missing << file;
            }
        }
        if (!missing.isEmpty()) {
            missing.sort();
            return fail(i18np("the new place lacks %1 of the %3 stored cards, %2; nothing changed",
                              "the new place lacks %1 of the %3 stored cards, for example %2; nothing changed", missing.size(),
                              terminalText(missing.first()), stored.size()));
        }
    }
    QString error;
    const int count = db->relocateContacts(oldPrefix, newPrefix, &error);
    if (count < 0) {
        return fail(i18n("cannot relocate: %1").arg(terminalText(error)));
    }
    out() << i18np("%1 contact now below %2", "%1 contacts now below %2", count, terminalText(newPrefix)) << Qt::endl;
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
