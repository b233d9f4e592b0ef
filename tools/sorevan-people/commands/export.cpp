#include "commands.h"

#include "../datalocation.h"
#include "../output.h"
#include "../personcard.h"
#include "../personorder.h"
#include "../session.h"

#include <abstractcontact.h>
#include <personsmodel.h>
#include <vcardconverter.h>
#include <vyfileutils.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include <sys/stat.h>
#include <vyi18n.h>

using Sorevan::AbstractContact;
using Sorevan::PersonsModel;

namespace
{
/// The persons to export: those named (person or contact URIs, in the given order, each once), else all.
bool choosePersons(const Session &session, const QStringList &uris, QStringList *persons)
{
    if (uris.isEmpty()) {
        const QList<QModelIndex> rows = sortedPersons(session.model());
        for (const QModelIndex &row : rows) {
            *persons << row.data(PersonsModel::PersonUriRole).toString();
        }
        return true;
    }
    for (const QString &uri : uris) {
        const QString personUri = session.resolvePersonUri(uri);
        if (personUri.isEmpty()) {
            fail(i18n("no person or contact %1").arg(terminalText(uri)));
            return false;
        }
        if (!persons->contains(personUri)) {
            *persons << personUri;
        }
    }
    return true;
}

/// The card of one person: a one-contact person's card as its contact gives it, else the merged card.
QByteArray personVCard(const Session &session, const QString &personUri, const VyContacts::VCardConverter &converter)
{
    VyContacts::Addressee::List cards;
    const QStringList contacts = session.contactUrisOf(personUri);
    for (const QString &uri : contacts) {
        const AbstractContact::Ptr contact = session.contact(uri);
        const QByteArray vcard = contact ? contact->customProperty(AbstractContact::VCardProperty).toByteArray() : QByteArray();
        if (contacts.size() == 1) {
            return vcard;
        }
        cards << converter.parseVCard(vcard);
    }
    return cards.isEmpty() ? QByteArray() : converter.createVCard(mergedCard(cards), VyContacts::VCardConverter::v3_0);
}

/// Why @p path cannot take the export, or empty.
QString outputProblem(const QString &path)
{
    // Asked of the file system by the name's own bytes (it need not be UTF-8).
    const QByteArray encoded = VyFileUtils::encodeFileName(path);
    struct stat st;
    const bool isLink = ::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode);
    const bool exists = ::stat(encoded.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        return i18n("%1 is not a regular file (use -o - for standard output)").arg(terminalText(path));
    }
    if (isLink && !exists) {
        return i18n("%1 is a link to nothing").arg(terminalText(path));
    }
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QString parent = absolute.left(qMax(1, absolute.lastIndexOf(QLatin1Char('/'))));
    if (::stat(VyFileUtils::encodeFileName(parent).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return i18n("the directory of %1 does not exist").arg(terminalText(path));
    }
    // Where the export would really go: a link is replaced in what it
    // points to, which may be a contact's file.
    const QString target = VyFileUtils::resolvedPath(absolute);
    const QString contacts = VyFileUtils::resolvedPath(DataLocation::contactsDirectory());
    if (target.startsWith(contacts + QLatin1Char('/'))) {
        return i18n("%1 is inside the contacts directory, where it would itself become a contact; write it elsewhere")
            .arg(terminalText(path));
    }
    return QString();
}

int exportPersons(const Invocation &invocation)
{
    const QString output = invocation.value(QStringLiteral("output"));
    const bool toFile = invocation.isSet(QStringLiteral("output")) && output != QLatin1String("-");
    if (invocation.isSet(QStringLiteral("output")) && output.isEmpty()) {
        return misuse(i18n("--output was given an empty file name"));
    }
    if (toFile) {
        const QString problem = outputProblem(output);
        if (!problem.isEmpty()) {
            return fail(problem);
        }
    }
    Session session;
    if (!session.load(invocation.verbose())) {
        return ExitFailure;
    }
    QStringList persons;
    if (!choosePersons(session, invocation.arguments(), &persons)) {
        return ExitFailure;
    }
    const VyContacts::VCardConverter converter;
    QByteArray data;
    for (const QString &personUri : std::as_const(persons)) {
        data += personVCard(session, personUri, converter);
    }
    if (!toFile) {
        out().flush();
        if (std::fwrite(data.constData(), 1, size_t(data.size()), stdout) != size_t(data.size()) || std::fflush(stdout) != 0) {
            return fail(i18n("writing the cards to standard output failed"));
        }
        return ExitSuccess;
    }
    QString error;
    if (!VyFileUtils::replaceFile(output, data, &error)) {
        return fail(terminalText(error));
    }
    err() << i18np("exported %1 person to %2", "exported %1 persons to %2", persons.size(), terminalText(output)) << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition exportCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("export");
    definition.synopsis = QStringLiteral("[URI...]");
    definition.summary = i18n("the persons named (all by default) as vCard 3.0, one card per person: a\n"
                              "person of one contact as its card, a merged person as the union of its\n"
                              "contacts' properties without repeats; to standard output or FILE");
    definition.options = {{{QStringLiteral("o"), QStringLiteral("output")},
                           i18n("write to FILE (replaced as a whole, or left as it was on failure)"),
                           QStringLiteral("FILE")}};
    definition.maxArguments = -1;
    definition.run = exportPersons;
    return definition;
}
