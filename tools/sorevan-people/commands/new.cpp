/*
 * Builds a new card from the --set and --add options, writes it to a file of its own in the own
 * directory and records it in the persons database. The URI is printed once the file exists,
 * before the data sources are loaded and the card is recorded.
 */
#include "commands.h"

#include "../datalocation.h"
#include "../output.h"
#include "../personsdatabase.h"
#include "../session.h"
#include "cardchanges.h"

#include <cardeditor.h>
#include <vcardconverter.h>
#include <vyfileutils.h>

#include <QDir>
#include <QRegularExpression>
#include <vyi18n.h>

using Sorevan::CardChange;
using Sorevan::CardEditor;

namespace
{
int newContact(const Invocation &invocation)
{
    QList<CardChange> fields;
    QString error;
    if (!cardChanges(invocation, &fields, &error)) {
        return misuse(error);
    }
    if (fields.isEmpty()) {
        return misuse(i18n("new needs at least one --set FIELD=VALUE (FN=NAME, say)"));
    }
    const QByteArray card = CardEditor::newCard(fields, &error);
    // An empty card is the sign of failure, with the cause in error.
    if (card.isEmpty()) {
        return fail(error);
    }
    // Named from its new UID, as import names the cards it writes.
    const QString own = DataLocation::ownDirectory();
    // mkpath also succeeds when the directory is already there.
    if (!QDir().mkpath(own)) {
        return fail(i18n("cannot create %1").arg(terminalText(own)));
    }
    // newCard returns only the bytes, so the card is parsed again to learn its UID. The prefix has
    // to go because its colons would fail the pattern below.
    QString uid = VyContacts::VCardConverter().parseVCard(card).uid();
    uid.remove(QStringLiteral("urn:uuid:"));
    // Only a UID of plain characters names a file; any other gets the usual name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._@-]{0,199}$"));
    const bool plainName = plain.match(uid).hasMatch();
    const QString name = (plainName ? uid : QStringLiteral("contact")) + QStringLiteral(".vcf");
    const QString path = VyFileUtils::writeNewFile(own, name, card, &error);
    if (path.isEmpty()) {
        return fail(error);
    }
    out() << "vcard:/" << terminalText(path) << Qt::endl;
    loadDataSources(false);
    // Takes the path as it was returned, not the terminalText form printed above, which is meant
    // for display only.
    recordNewCard(QStringLiteral("vcard:/") + path);
    return ExitSuccess;
}
}

CommandDefinition newCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("new");
    definition.synopsis = QStringLiteral("--set FIELD=VALUE...");
    definition.summary =
        QStringLiteral("writes a new contact (vCard 3.0, with a new UID) of the fields given into the\n"
                       "vCard directory's own/ and prints its URI: new --set 'N=Lovelace;Ada' --add 'TEL;TYPE=CELL=+44 ...'");
    definition.options = cardChangeOptions(false);
    definition.run = newContact;
    return definition;
}
