/*
 * Converts the raw bytes of card values to text and handles the quoted-printable and base64
 * transfer encodings. A charset name is first reduced to an enum value, which decode() uses to
 * pick a decoder. Strict UTF-8 decoding reports failure instead of repairing its input, and that
 * lets decode() fall back to Windows-1252, which accepts any byte. The functions share no changing
 * state; their tables are constant once built.
 */
#include "textcodec_p.h"

#include <QStringDecoder>

#include <array>

#include <cstring>

namespace VyContacts
{
namespace TextCodec
{

namespace
{

// Windows-1252 0x80..0x9F; the five holes map to the C1 code points, as
// Windows itself does, so that no byte is lost.
const char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Normalised charset name: upper case without '-', '_', ' ' and '.'.
QByteArray normalisedName(const char *name, qsizetype size)
{
    // Quotes are dropped as well, so "ISO_8859-1" in quotes or not becomes ISO88591. The names
    // compared in charsetForName() must be written in this reduced form.
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const char c = name[i];
        if (c == '-' || c == '_' || c == ' ' || c == '.' || c == '"')
            continue;
        out.append(toUpperAscii(c));
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Zero is a valid digit, so callers test for a negative result.
    return -1;
}

// A decoder of some other charset may leave a surrogate unpaired; it could
// not be written as UTF-8, so it becomes the replacement character here.
void replaceLoneSurrogates(QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        // A high surrogate followed by a low one is a valid pair; the extra step passes over the
        // low half, which would otherwise look unpaired on the next round.
        if (u <= 0xDBFF && i + 1 < n && text.at(i + 1).unicode() >= 0xDC00 && text.at(i + 1).unicode() <= 0xDFFF) {
            ++i;
            continue;
        }
        text[i] = QChar(QChar::ReplacementCharacter);
    }
}

} // namespace

Charset charsetForName(const char *name, qsizetype size)
{
    const QByteArray n = normalisedName(name, size);
    // A missing name and the ASCII names count as Auto, so bytes above 0x7F under such a label are
    // still tried as UTF-8 first.
    if (n.isEmpty() || n == "UTF8" || n == "USASCII" || n == "ASCII" || n == "ANSIX341968" || n == "UNICODE11UTF8")
        return Charset::Auto;
    if (n == "ISO88591" || n == "LATIN1" || n == "L1" || n == "ISOLATIN1" || n == "IBM819" || n == "CP819" || n == "WINDOWS1252"
        || n == "CP1252" || n == "XCP1252" || n == "MSANSI" || n == "ANSI")
        return Charset::Windows1252;
    if (n == "ISO885915" || n == "LATIN9" || n == "LATIN0" || n == "L9")
        return Charset::Latin9;
    return Charset::Other;
}

bool isAscii(const char *data, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 chunk;
        // memcpy() allows any alignment of data. The mask tests the top bit of all eight bytes at
        // once, so byte order does not matter.
        std::memcpy(&chunk, data + i, 8);
        if (chunk & Q_UINT64_C(0x8080808080808080))
            return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) & 0x80)
            return false;
    }
    return true;
}

bool decodeUtf8(const char *data, qsizetype size, QString &out)
{
    // Unlike QString::fromUtf8 this keeps a leading byte-order mark (inside
    // a value it is text) and reports invalid input instead of replacing it.
    QString text(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(text.data());
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    qsizetype n = 0;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            dst[n++] = c;
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 lie
        // beyond U+10FFFF, so they fall through to the failure branch along with stray
        // continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes from p on. Checking this first keeps the loop below
        // from reading past end.
        if (end - p <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC, the euro sign.
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // Rejects overlong forms, encoded surrogates and values past the end of Unicode, which the
        // lead byte ranges alone do not exclude.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction; its upper bits 0x3D give D83D and its
            // lower ten bits 0x200 give DE00.
            dst[n++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            dst[n++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            dst[n++] = char16_t(cp);
        }
        p += extra + 1;
    }
    text.truncate(n);
    // Assigned only after the whole input has proved valid, so a caller's string survives a
    // failure.
    out = text;
    return true;
}

QString decodeWindows1252(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // Outside 0x80 to 0x9F the byte value is the code point itself. Every byte has a result,
        // so this decoder cannot fail and can serve as the last resort in decode().
        dst[i] = (c >= 0x80 && c < 0xA0) ? cp1252High[c - 0x80] : char16_t(c);
    }
    return out;
}

QString decodeLatin9(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        char16_t u = c;
        // ISO-8859-15 differs from Latin-1 in these eight positions only; all other bytes keep
        // their value as the code point.
        switch (c) {
        case 0xA4:
            u = 0x20AC;
            break;
        case 0xA6:
            u = 0x0160;
            break;
        case 0xA8:
            u = 0x0161;
            break;
        case 0xB4:
            u = 0x017D;
            break;
        case 0xB8:
            u = 0x017E;
            break;
        case 0xBC:
            u = 0x0152;
            break;
        case 0xBD:
            u = 0x0153;
            break;
        case 0xBE:
            u = 0x0178;
            break;
        default:
            break;
        }
        dst[i] = u;
    }
    return out;
}

QString decode(const char *data, qsizetype size, Charset charset, const QByteArray &charsetName)
{
    if (size == 0)
        return QString();
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);
    switch (charset) {
    case Charset::Auto:
    case Charset::Utf8: {
        QString text;
        if (decodeUtf8(data, size, text))
            return text;
        // Text labelled UTF-8 may really be Windows-1252: a lone E9 is not valid UTF-8 and becomes
        // U+00E9 here.
        return decodeWindows1252(data, size);
    }
    case Charset::Windows1252:
        return decodeWindows1252(data, size);
    case Charset::Latin9:
        return decodeLatin9(data, size);
    case Charset::Other: {
        // Stateless makes a sequence cut off at the end of the data an error instead of something
        // kept for a later call, so truncated input reaches the fallback below.
        QStringDecoder decoder(charsetName.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            QString text = decoder.decode(QByteArrayView(data, size));
            if (!decoder.hasError()) {
                replaceLoneSurrogates(text);
                return text;
            }
        }
        // Reached when Qt has no decoder for the name or its decoder found an error.
        QString utf8;
        if (decodeUtf8(data, size, utf8))
            return utf8;
        return decodeWindows1252(data, size);
    }
    }
    return QString();
}

QByteArray decodeQuotedPrintable(const char *data, qsizetype size)
{
    QByteArray out;
    // Decoding never lengthens the data, so the input size is enough room; the excess is cut off
    // at the end.
    out.resize(size);
    char *dst = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '=') {
            // A soft line break left at the very end of the value.
            qsizetype rest = i + 1;
            // Blanks after the '=' are skipped too, so a value ending in "= " loses both
            // characters. Any other byte after them means this is no final soft break.
            while (rest < size && (data[rest] == ' ' || data[rest] == '\t'))
                ++rest;
            if (rest == size)
                break;
        }
        if (c == '=' && i + 2 < size) {
            const int hi = hexValue(data[i + 1]);
            const int lo = hexValue(data[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "=3D" has digits 3 and 13, giving 0x3D, a '=' that is output and not examined
                // again because i moves past the digits.
                dst[n++] = char((hi << 4) | lo);
                i += 2;
                continue;
            }
        }
        dst[n++] = c;
    }
    out.truncate(n);
    return out;
}

// firstLineUsed is the number of columns already taken on the first output line, for instance by
// the property name. Line breaks within the data are escaped as =0D and =0A, so the raw breaks in
// the output are all soft ones.
QByteArray encodeQuotedPrintable(const QByteArray &data, qsizetype firstLineUsed)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(data.size() * 3 + data.size() / 24 + 8);
    qsizetype lineLength = firstLineUsed;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data.at(i));
        char piece[3];
        int pieceLength;
        // Space and tab are safe except at the end of the value, where a
        // reader might strip them.
        const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && i + 1 < data.size());
        if (plain) {
            piece[0] = char(c);
            pieceLength = 1;
        } else {
            piece[0] = '=';
            piece[1] = hex[c >> 4];
            piece[2] = hex[c & 0x0F];
            pieceLength = 3;
        }
        // Keep room for the '=' of a soft line break.
        if (lineLength + pieceLength > 75) {
            // The break goes before the whole piece, so an escape is never split over two lines.
            // At most 75 characters plus the '=' make up the limit of 76.
            out.append("=\r\n", 3);
            lineLength = 0;
        }
        out.append(piece, pieceLength);
        lineLength += pieceLength;
    }
    return out;
}

// Changes A to Z only, whatever the locale, so other letters in the text stay as they are.
QString toLowerAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

QByteArray decodeBase64(const char *data, qsizetype size)
{
    // The value of each character of the alphabet; 0xFF for any other byte.
    static const auto values = [] {
        std::array<quint8, 256> table {};
        table.fill(0xFF);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (quint8 i = 0; i < 64; ++i) {
            table[quint8(alphabet[i])] = i;
        }
        return table;
    }();
    // Each full four characters give three bytes and the one to three left over give at most two,
    // so the buffer cannot overflow. Skipped characters only make the result shorter.
    QByteArray out(size / 4 * 3 + 3, Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    const auto *s = reinterpret_cast<const uchar *>(data);
    const uchar *const end = s + size;
    quint32 bits = 0;
    int pending = 0; // bits in hand that make no byte yet
    while (s < end) {
        // Four characters of the alphabet with no bits in hand: three bytes.
        if (pending == 0 && end - s >= 4) {
            const quint32 a = values[s[0]];
            const quint32 b = values[s[1]];
            const quint32 c = values[s[2]];
            const quint32 d = values[s[3]];
            // Alphabet values are below 64, while 0xFF sets the two top bits, so one test finds
            // any foreign byte among the four. The group then goes through the single-character
            // path below.
            if (((a | b | c | d) & 0xC0) == 0) {
                // "TWFu" has the values 19, 22, 5 and 46, which combine to 0x4D616E, the bytes of
                // "Man".
                const quint32 group = a << 18 | b << 12 | c << 6 | d;
                o[0] = uchar(group >> 16);
                o[1] = uchar(group >> 8);
                o[2] = uchar(group);
                o += 3;
                s += 4;
                continue;
            }
        }
        const quint32 value = values[*s++];
        // Padding and line breaks are passed over without touching the bits in hand, so a group
        // may continue on the next line.
        if (value & 0xC0) {
            continue;
        }
        bits = bits << 6 | value;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *o++ = uchar(bits >> pending);
            // Keeps just the bits not yet output. For "TQ==" the values 19 and 16 make 0x4D0; the
            // upper eight bits give 0x4D and the four left over are dropped at the end of the
            // data.
            bits &= (1u << pending) - 1;
        }
    }
    // Removes the spare room, measured by how far the write pointer has moved.
    out.truncate(o - reinterpret_cast<uchar *>(out.data()));
    return out;
}

QString toUpperAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    }
    return out;
}

} // namespace TextCodec
} // namespace VyContacts
