/*
 * Turns vCard files into contacts, handling each file on its own so that one bad file or card
 * doesn't stop the rest. A file is checked, read whole, parsed and split into cards, and each card
 * is handed to the plugin manager separately. Failures become messages in the result, next to the
 * count of added cards.
 */
#include "cardimport.h"

#include <abstractcontact.h>
#include <personpluginmanager.h>
#include <vcardconverter.h>

#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

CardImportResult importVCardFiles(const QStringList &paths)
{
    CardImportResult result;
    const VyContacts::VCardConverter converter;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Only regular files: a FIFO or a device could block or never end.
        if (!info.isFile()) {
            result.errors << QStringLiteral("%1: not a regular file").arg(path);
            continue;
        }
        if (info.size() > maxImportFileSize) {
            result.errors << QStringLiteral("%1: larger than %2 MiB").arg(path).arg(maxImportFileSize / (1024 * 1024));
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.errors << QStringLiteral("%1: %2").arg(path, file.errorString());
            continue;
        }
        // Asking for one byte more than allowed reveals a file that grew after the size check: it
        // yields maxImportFileSize + 1 bytes and is refused instead of cut short.
        const QByteArray data = file.read(maxImportFileSize + 1);
        if (file.error() != QFileDevice::NoError || data.size() > maxImportFileSize) {
            result.errors << QStringLiteral("%1: cannot be read completely").arg(path);
            continue;
        }
        VyContacts::Addressee::List cards = converter.parseVCards(data);
        cards.removeIf([](const VyContacts::Addressee &card) {
            return card.isEmpty();
        });
        if (cards.isEmpty()) {
            result.errors << QStringLiteral("%1: holds no vCard").arg(path);
            continue;
        }
        // Numbers in messages start at 1 and leave out empty cards: with three cards, one of them
        // empty, the last is "card 2 of 2".
        for (int i = 0; i < cards.size(); ++i) {
            const QVariantMap properties {
                {Sorevan::AbstractContact::VCardProperty, converter.createVCard(cards.at(i), VyContacts::VCardConverter::v3_0)}};
            if (Sorevan::PersonPluginManager::addContact(properties)) {
                ++result.imported;
            } else {
                result.errors << QStringLiteral("%1: card %2 of %3 could not be added").arg(path).arg(i + 1).arg(cards.size());
            }
        }
    }
    return result;
}
