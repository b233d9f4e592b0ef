#ifndef SOREVAN_VCARDWRITER_P_H
#define SOREVAN_VCARDWRITER_P_H

#include "vcardconverter.h"

namespace VyContacts
{

class AddresseePrivate;
struct PropertyData;

/// Writes records as vCard text (CRLF, folded at 75 octets).
class VCardWriter
{
public:
    static void write(QByteArray &out, const Addressee &addressee, VCardConverter::Version version);
    /// One property's lines, as write() gives them.
    static void writeProperty(QByteArray &out, const PropertyData &property, VCardConverter::Version version);

private:
    static void writePhoto(QByteArray &out, const AddresseePrivate &d, VCardConverter::Version version);
};

} // namespace VyContacts

#endif
