#ifndef SOREVAN_VCARDREADER_H
#define SOREVAN_VCARDREADER_H

#include "addressee.h"
#include "lx6contacts_export.h"

#include <QByteArray>
#include <QString>

class QIODevice;

#include <memory>

namespace VyContacts
{

class VCardReaderPrivate;

/**
 * Reads the cards of a text one at a time, as VCardConverter::parseVCards()
 * reads them, so that a file of many cards costs the memory of one card at
 * a time rather than of all of them. Given a device, it reads the device
 * in pieces as the cards are asked for: then a file costs the memory of its
 * largest card, not of the file (a UTF-16 text is read whole, as it is
 * converted whole).
 *
 * Each card comes with what, if anything, was left out of it: a card the
 * text ends inside (a truncated file), one with more properties than the
 * reader keeps, one with a line longer than it reads. A program that
 * writes cards on should refuse those rather than write less than it read.
 */
class LX6CONTACTS_EXPORT VCardReader
{
public:
    enum Problem {
        NoProblem,
        /// The text ends before the card's END:VCARD.
        Truncated,
        /// More properties than maxPropertiesPerCard(); the rest were left out.
        TooManyProperties,
        /// A line longer than maxLineSize() bytes; it was left out.
        LineTooLong,
    };

    explicit VCardReader(const QByteArray &text);
    /// Reads from @p device, open for reading, which must outlive the reader.
    explicit VCardReader(QIODevice *device);
    VCardReader(const VCardReader &) = delete;
    VCardReader &operator=(const VCardReader &) = delete;
    ~VCardReader();

    /// Names the text (a file's path) in the reader's warnings.
    void setSourceName(const QString &name);

    /// Reads the next card into @p card; false when there is none left.
    bool next(Addressee &card);
    /// What was left out of the card next() gave last.
    Problem problem() const;
    /// @p problem in words, for a message ("the file ends inside the card").
    static QString problemText(Problem problem);

    /// How far the reading has come, in bytes of the input.
    qint64 position() const;
    /// Whether reading the device failed; the cards before it were given.
    bool readFailed() const;

    static qsizetype maxLineSize();
    static int maxPropertiesPerCard();

private:
    std::unique_ptr<VCardReaderPrivate> d;
};

} // namespace VyContacts

#endif
