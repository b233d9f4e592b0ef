/*
 * Connects the public vCard calls to the reader and the writer. The parse calls each build a
 * VCardParser over the input bytes, hand it the stored source name before the first next(), and
 * take cards until next() returns false or one card is enough. The create calls let the writer
 * append to one byte array.
 */
#include "vcardconverter.h"
#include "contacts_debug.h"
#include "vcardparser_p.h"
#include "vcardwriter_p.h"

#include <QSharedData>

namespace VyContacts
{

class VCardConverterPrivate : public QSharedData
{
public:
    QString sourceName;
};

VCardConverter::VCardConverter()
    : d(new VCardConverterPrivate)
{
}

// Defaulted here and not in the header because QSharedDataPointer needs the complete
// VCardConverterPrivate to copy or release it.
VCardConverter::VCardConverter(const VCardConverter &other) = default;
VCardConverter &VCardConverter::operator=(const VCardConverter &other) = default;
VCardConverter::~VCardConverter() = default;

void VCardConverter::setSourceName(const QString &name)
{
    // The non-const access detaches, so copies made earlier keep their own name.
    d->sourceName = name;
}

QString VCardConverter::sourceName() const
{
    return d->sourceName;
}

Addressee VCardConverter::parseVCard(const QByteArray &vcard) const
{
    VCardParser parser(vcard);
    parser.setSourceName(d->sourceName);
    Addressee card;
    if (!parser.next(card))
        qCDebug(LX_CONTACTS) << "no vCard in" << vcard.size() << "bytes of input";
    return card;
}

Addressee::List VCardConverter::parseVCards(const QByteArray &vcard) const
{
    VCardParser parser(vcard);
    parser.setSourceName(d->sourceName);
    Addressee::List list;
    Addressee card;
    while (parser.next(card))
        list.append(card);
    // Empty input gives an empty list without a message here, while parseVCard() logs that case
    // too.
    if (list.isEmpty() && !vcard.isEmpty())
        qCDebug(LX_CONTACTS) << "no vCard in" << vcard.size() << "bytes of input";
    return list;
}

VCardConverter::Summary VCardConverter::parseSummary(const QByteArray &vcard) const
{
    VCardParser parser(vcard);
    parser.setSourceName(d->sourceName);
    parser.setSummaryOnly(true);
    Summary summary;
    if (!parser.next(summary.card)) {
        qCDebug(LX_CONTACTS) << "no vCard in" << vcard.size() << "bytes of input";
        return summary;
    }
    // Both answers are asked of the parser after next() has read the card; the early return above
    // leaves holdsCard false and the location invalid.
    summary.holdsCard = parser.heldAnything();
    summary.photo = parser.photoLocation();
    return summary;
}

Picture VCardConverter::photoAt(const QByteArray &vcard, const PhotoLocation &location)
{
    return VCardParser::photoAt(vcard, location);
}

QByteArray VCardConverter::createVCard(const Addressee &addressee, Version version) const
{
    QByteArray out;
    out.reserve(256);
    VCardWriter::write(out, addressee, version);
    return out;
}

QByteArray VCardConverter::createVCards(const Addressee::List &list, Version version) const
{
    QByteArray out;
    out.reserve(256 * list.size());
    for (const Addressee &a : list)
        VCardWriter::write(out, a, version);
    return out;
}

} // namespace VyContacts
