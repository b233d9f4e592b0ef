/*
 * Looks up a contact by its URI in the source that owns it, and reads or replaces that contact's
 * card text. Each call asks the source again and keeps nothing between calls, so a caller that
 * wants to detect a change has to hold the earlier text itself and pass it back when rewriting.
 */
#include "cardaccess.h"

#include <abstractcardcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <cardeditor.h>
#include <personpluginmanager.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace Sorevan;

namespace
{
// The largest card file read back to compare with what an edit started from.
constexpr qint64 MaxCardSize = 64 * 1024 * 1024;
}

AbstractContact::Ptr CardAccess::heldContact(const QString &uri)
{
    // The URI's scheme picks the source. An unknown scheme and a URI the source does not hold both
    // end in a null pointer.
    BasePersonsDataSource *source = PersonPluginManager::dataSource(QUrl(uri).scheme());
    return source ? source->allContactsMonitor()->contacts().value(uri) : AbstractContact::Ptr();
}

QString CardAccess::location(const QString &uri)
{
    return CardEditor::cardLocation(heldContact(uri));
}

QByteArray CardAccess::currentText(const QString &uri)
{
    const AbstractContact::Ptr contact = heldContact(uri);
    const QString location = CardEditor::cardLocation(contact);
    // A file may have been written since its source last read it.
    if (!location.isEmpty() && QFileInfo(location).isFile()) {
        QFile file(location);
        if (file.open(QIODevice::ReadOnly)) {
            // The read stops after 67,108,864 bytes; a longer file comes back cut at that length.
            return file.read(MaxCardSize);
        }
    }
    // Reached when the card is not kept in a regular file, and also when its file cannot be
    // opened.
    return CardEditor::cardText(contact);
}

bool CardAccess::rewrite(const QString &uri, const QByteArray &expected, const QByteArray &text, QString *error)
{
    // The cast gives null for a missing contact as well as for one that is not card based, so both
    // get the same message.
    auto *card = dynamic_cast<AbstractCardContact *>(heldContact(uri).data());
    if (!card) {
        *error = QCoreApplication::translate("CardAccess", "its source no longer holds the contact %1").arg(uri);
        return false;
    }
    // The comparison with the expected text is left to the contact, next to the write itself.
    return card->replaceCardText(expected, text, error);
}
