#include "commands.h"

#include "accountcards.h"

#include "../cardfile.h"
#include "../datalocation.h"
#include "../output.h"
#include "../personsdatabase.h"
#include "../session.h"

#include <abstractcontact.h>
#include <personpluginmanager.h>
#include <vcardreader.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <vyi18n.h>

namespace
{
int add(const Invocation &invocation)
{
    const QString path = invocation.arguments().first();
    if (invocation.isSet(QStringLiteral("account"))) {
        return addToAccount(path, invocation.value(QStringLiteral("account")));
    }
    QByteArray data;
    QString error;
    // One card is one contact file, so what the source would not read is refused here.
    if (!readCardFile(path, &data, &error, maxContactFileSize)) {
        return fail(error);
    }
    // The vCard source's own reader decides, so what is accepted here is
    // what it shows; a card it would not read whole is refused.
    qsizetype cards = 0;
    {
        VyContacts::VCardReader reader(data);
        VyContacts::Addressee card;
        while (reader.next(card)) {
            if (reader.problem() != VyContacts::VCardReader::NoProblem) {
                return fail(i18n("%1: %2").arg(cardFileName(path), VyContacts::VCardReader::problemText(reader.problem())));
            }
            cards += card.isEmpty() ? 0 : 1;
        }
    }
    if (cards == 0) {
        return fail(i18n("%1 is not a vCard file (the vCard reader finds no card in it)").arg(cardFileName(path)));
    }
    if (cards > 1) {
        return fail(
            i18n("%1 holds %2 cards, and a contact is one card; use import to add each of them").arg(cardFileName(path)).arg(cards));
    }
    loadDataSources(true);
    const QDir own(DataLocation::ownDirectory());
    const QStringList before = own.entryList(QDir::Files);
    if (!Sorevan::PersonPluginManager::addContact({{Sorevan::AbstractContact::VCardProperty, data}})) {
        return fail(i18n("no data source accepted %1").arg(cardFileName(path)));
    }
    // The new file is the one that was not there before and holds exactly
    // these bytes: another program adding at the same time does not make
    // this one print its card.
    const QSet<QString> known(before.begin(), before.end());
    const QStringList after = own.entryList(QDir::Files);
    QString added;
    for (const QString &name : after) {
        if (known.contains(name)) {
            continue;
        }
        QFile file(own.absoluteFilePath(name));
        if (file.open(QIODevice::ReadOnly) && file.readAll() == data) {
            added = file.fileName();
            break;
        }
    }
    if (added.isEmpty()) {
        return fail(i18n("%1 was added, but its new file is not in %2").arg(terminalText(path), terminalText(own.path())));
    }
    out() << "vcard:/" << terminalText(added) << Qt::endl;
    recordNewCard(QStringLiteral("vcard:/") + added);
    return ExitSuccess;
}
}

CommandDefinition addCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("add");
    definition.synopsis = QStringLiteral("FILE.vcf");
    definition.summary = i18n("adds the one card in FILE as a new contact (written into the vCard\n"
                              "directory's own/) and prints its URI; a file of several cards is refused\n"
                              "(use import), as is anything but a regular file of at most 128 MiB");
    definition.options = {
        {{QStringLiteral("account")}, i18n("add it to the CardDAV account NAME's server instead"), QStringLiteral("NAME")}};
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("add takes one vCard file");
    definition.run = add;
    return definition;
}
