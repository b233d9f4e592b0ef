#ifndef SOREVAN_VCARDPARSER_P_H
#define SOREVAN_VCARDPARSER_P_H

#include "addressee.h"
#include "vcardproperty_p.h"

#include <QByteArray>
#include <QString>

namespace VyContacts
{

class AddresseePrivate;

/**
 * Reads the cards of one text, one after the other. Works on the bytes:
 * lines are views into the input (or into one scratch buffer when they are
 * folded), and only values are turned into QStrings.
 */
class VCardParser
{
public:
    explicit VCardParser(const QByteArray &data);

    /// Reads the next card into @p card; false when there is none left.
    bool next(Addressee &card);
    /// What the data is (a file's path), named in warnings.
    void setSourceName(const QString &name) { m_source = name; }

    // Limits that keep hostile input from taking unbounded memory.
    static constexpr qsizetype maxLineSize = 32 * 1024 * 1024;
    static constexpr int maxParameters = 64;
    static constexpr int maxPropertiesPerCard = 10000;
    static constexpr qsizetype maxPropertiesTotal = 1000000;

private:
    struct Physical
    {
        const char *begin;
        const char *end;
        const char *next;
    };
    struct Head;

    QString sourceForWarning() const;
    class LineEncoding;
    struct PhotoType;
    // How the physical line after a logical line's last one relates to it.
    enum Continuation { NoContinuation, SoftLineBreak, FoldedLine, UnindentedBase64 };

    Physical physicalAt(const char *pos);
    bool startsFoldedLine(const Physical &line) const;
    bool readLogicalLine(const char *&data, qsizetype &size);
    Continuation continuationOf(const char *data, qsizetype size, const Physical &next, bool tooLong, LineEncoding &encoding,
                                qsizetype &softBreakAt) const;
    /// Joins @p next to the logical line in the scratch buffer; false when that makes it too long.
    bool appendContinuation(Continuation kind, const Physical &first, const Physical &next, qsizetype softBreakAt, bool &inScratch);

    struct ValueCoding;

    void addProperty(AddresseePrivate &card, const Head &head);
    /// Copies the parameters into @p p; fills @p photo when given (the line may be the photo).
    ValueCoding readParameters(PropertyData &p, const Head &head, PhotoType *photo) const;
    void decodeValue(PropertyData &p, const Head &head, const ValueCoding &coding) const;
    /// Makes @p p the card's photo when it holds a usable one.
    bool takePhoto(AddresseePrivate &card, const PropertyData &p, const PhotoType &photo);
    static bool isEmptyName(const PropertyData &p);

    QByteArray m_data;
    QString m_source;
    const char *m_pos = nullptr;
    const char *m_end = nullptr;
    Physical m_peek = {nullptr, nullptr, nullptr};
    const char *m_nextLf = nullptr;
    QByteArray m_scratch;
    bool m_pendingBegin = false;
    bool m_version21 = false;
    bool m_photoTaken = false;
    qsizetype m_totalProperties = 0;
};

} // namespace VyContacts

#endif
