#ifndef SOREVAN_VCARDPARSER_P_H
#define SOREVAN_VCARDPARSER_P_H

#include "addressee.h"
#include "vcardconverter.h"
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
    /**
     * Keeps of each card only the properties a summary needs (FN, N, EMAIL,
     * TEL and the photo); the others are read over and counted, so that the
     * limits and heldAnything() come out as for the whole card.
     */
    void setSummaryOnly(bool summaryOnly) { m_summaryOnly = summaryOnly; }
    /// Whether the card next() gave last held any property or photo, kept or not.
    bool heldAnything() const { return m_heldAnything; }
    /// Where the photo of the card next() gave last lies in the data; invalid when it has none.
    PhotoLocation photoLocation() const { return m_photoLocation; }
    /// The photo of the card whose photo line @p location names in @p data; empty when that is no photo line.
    static Picture photoAt(const QByteArray &data, const PhotoLocation &location);

    /// What was left out of the card next() gave last, if anything.
    enum Problem { NoProblem, Truncated, TooManyProperties, LineTooLong };
    Problem problem() const { return m_problem; }
    /// How far the reading has come in the data (in its UTF-8 form when it was UTF-16).
    qsizetype position() const { return m_pos - m_data.constData(); }
    /// Where a parser of the data from here on would read the same cards
    /// as next() reads from now: a card's BEGIN line already read (it ended
    /// the card before) counts as not read.
    qsizetype resumePosition() const { return (m_pendingBegin ? m_pendingBeginAt : m_pos) - m_data.constData(); }

    // Limits that keep hostile input from taking unbounded memory. They
    // hold per card, so a file of many cards reads whole; a card within the
    // largest contact file (128 MiB, a photo's line as long) reads whole.
    static constexpr qsizetype maxLineSize = 128 * 1024 * 1024;
    static constexpr int maxParameters = 64;
    static constexpr int maxPropertiesPerCard = 100000;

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
    const char *m_begin = nullptr;
    const char *m_pos = nullptr;
    const char *m_end = nullptr;
    Physical m_peek = {nullptr, nullptr, nullptr};
    const char *m_nextLf = nullptr;
    QByteArray m_scratch;
    bool m_pendingBegin = false;
    const char *m_pendingBeginAt = nullptr;
    bool m_version21 = false;
    bool m_photoTaken = false;
    bool m_summaryOnly = false;
    bool m_heldAnything = false;
    // The data was converted (from UTF-16): positions in it are not positions in the input.
    bool m_converted = false;
    int m_skipped = 0;
    const char *m_lineStart = nullptr;
    PhotoLocation m_photoLocation;
    Problem m_problem = NoProblem;
};

} // namespace VyContacts

#endif
