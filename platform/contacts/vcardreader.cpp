#include "vcardreader.h"

#include "vcardparser_p.h"

#include <QIODevice>

#include <optional>

namespace VyContacts
{

static_assert(int(VCardReader::Truncated) == int(VCardParser::Truncated) && int(VCardReader::LineTooLong) == int(VCardParser::LineTooLong)
                  && int(VCardReader::TooManyProperties) == int(VCardParser::TooManyProperties),
              "the reader reports the parser's problems as they are");

namespace
{
// Read from a device at a time; a card longer than this grows the piece.
constexpr qsizetype pieceSize = 4 * 1024 * 1024;

// Whether @p bytes begin a UTF-16 text, as the parser tells them.
bool looksUtf16(const QByteArray &bytes)
{
    const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    return n >= 2
        && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF) || (n >= 4 && u[0] == 0 && u[1] != 0 && u[2] == 0)
            || (n >= 4 && u[0] != 0 && u[1] == 0 && u[3] == 0));
}
}

class VCardReaderPrivate
{
public:
    QIODevice *device = nullptr;
    QString sourceName;
    // The piece of the input read so far and not yet done with, and where it begins in the input.
    QByteArray piece;
    qint64 pieceStart = 0;
    bool atEnd = true;
    bool readFailed = false;
    std::optional<VCardParser> parser;
    VCardReader::Problem problem = VCardReader::NoProblem;

    void startParser()
    {
        parser.emplace(piece);
        parser->setSourceName(sourceName);
    }

    // Keeps the piece from @p from on, adds at least as much again from the
    // device, and reads it anew; false at the end of the input.
    bool readMore(qsizetype from)
    {
        parser.reset();
        pieceStart += from;
        piece.remove(0, from);
        const qsizetype wanted = qMax(pieceSize, piece.size());
        const qsizetype before = piece.size();
        piece.resize(before + wanted);
        qsizetype got = 0;
        while (got < wanted) {
            const qint64 n = device->read(piece.data() + before + got, wanted - got);
            if (n < 0) {
                readFailed = true;
                break;
            }
            if (n == 0 && (device->atEnd() || !device->waitForReadyRead(-1))) {
                break;
            }
            got += n;
        }
        piece.resize(before + got);
        if (got < wanted) {
            atEnd = true;
        }
        if (pieceStart == 0 && looksUtf16(piece) && !atEnd) {
            // Converted whole by the parser: read whole.
            piece += device->readAll();
            atEnd = true;
        }
        startParser();
        return got > 0;
    }
};

VCardReader::VCardReader(const QByteArray &text)
    : d(std::make_unique<VCardReaderPrivate>())
{
    d->piece = text;
    d->startParser();
}

VCardReader::VCardReader(QIODevice *device)
    : d(std::make_unique<VCardReaderPrivate>())
{
    d->device = device;
    d->atEnd = false;
    d->readMore(0);
}

VCardReader::~VCardReader() = default;

void VCardReader::setSourceName(const QString &name)
{
    d->sourceName = name;
    d->parser->setSourceName(name);
}

bool VCardReader::next(Addressee &card)
{
    for (;;) {
        const qsizetype resume = d->parser->resumePosition();
        const bool got = d->parser->next(card);
        if (d->atEnd) {
            d->problem = got ? Problem(d->parser->problem()) : NoProblem;
            return got;
        }
        if (got && d->parser->problem() != VCardParser::Truncated) {
            d->problem = Problem(d->parser->problem());
            return true;
        }
        // The piece ends inside a card, or before a card's BEGIN line is
        // whole: read on from where that card (or that line) begins.
        qsizetype from = resume;
        if (!got) {
            const qsizetype lastBreak = qMax(d->piece.lastIndexOf('\n'), d->piece.lastIndexOf('\r'));
            from = qMax(resume, lastBreak + 1);
        }
        d->readMore(from);
    }
}

VCardReader::Problem VCardReader::problem() const
{
    return d->problem;
}

QString VCardReader::problemText(Problem problem)
{
    switch (problem) {
    case NoProblem:
        return QString();
    case Truncated:
        return QStringLiteral("the file ends inside the card (no END:VCARD): it is truncated");
    case TooManyProperties:
        return QStringLiteral("the card has more than %1 properties, more than the vCard reader keeps").arg(maxPropertiesPerCard());
    case LineTooLong:
        return QStringLiteral("the card has a line longer than %1 MiB, more than the vCard reader reads")
            .arg(maxLineSize() / (1024 * 1024));
    }
    return QString();
}

qint64 VCardReader::position() const
{
    return d->pieceStart + d->parser->position();
}

bool VCardReader::readFailed() const
{
    return d->readFailed;
}

qsizetype VCardReader::maxLineSize()
{
    return VCardParser::maxLineSize;
}

int VCardReader::maxPropertiesPerCard()
{
    return VCardParser::maxPropertiesPerCard;
}

} // namespace VyContacts
