#ifndef SOREVAN_TEXTCODEC_P_H
#define SOREVAN_TEXTCODEC_P_H

#include "lx6contacts_export.h"

#include <QByteArray>
#include <QString>

// Byte-level helpers of the vCard reader and writer: charsets,
// quoted-printable and ASCII case handling. Everything works on plain
// byte ranges so that the reader never builds a QString it does not keep.
namespace VyContacts
{
namespace TextCodec
{

enum class Charset {
    Auto, ///< UTF-8 when the bytes are valid UTF-8, else Windows-1252
    Utf8, ///< like Auto: mislabelled Latin text is still read as Windows-1252
    Windows1252, ///< also used for ISO-8859-1, whose C1 range is never meant as text
    Latin9, ///< ISO-8859-15
    Other, ///< any other charset Qt knows by name
};

/// The charset for a CHARSET parameter value; Other when only Qt's decoders know it.
Charset charsetForName(const char *name, qsizetype size);

bool isAscii(const char *data, qsizetype size);
/// Decodes UTF-8 in one pass; false (and @p out untouched) when the bytes are not valid UTF-8.
bool decodeUtf8(const char *data, qsizetype size, QString &out);

QString decodeWindows1252(const char *data, qsizetype size);
QString decodeLatin9(const char *data, qsizetype size);
/// Text of @p data in @p charset; @p charsetName is used for Charset::Other.
QString decode(const char *data, qsizetype size, Charset charset, const QByteArray &charsetName = QByteArray());

/// Decodes "=XX" escapes; a '=' not followed by two hex digits stays as it is.
QByteArray decodeQuotedPrintable(const char *data, qsizetype size);
/**
 * Decodes base64 exactly as QByteArray::fromBase64() does with its default
 * options (every character outside the alphabet, '=' included, is skipped;
 * the bits of what is left give the bytes), several times faster: photos
 * are most of what a large address book's cards hold.
 */
LX6CONTACTS_TEST_EXPORT QByteArray decodeBase64(const char *data, qsizetype size);
/// Encodes for a vCard 2.1 value: lines of at most 76 octets joined by soft breaks.
QByteArray encodeQuotedPrintable(const QByteArray &data, qsizetype firstLineUsed);

inline char toUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
inline char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
/// Case-insensitive ASCII comparison of a byte range with an upper-case literal.
template<qsizetype N>
inline bool equalsUpper(const char *data, qsizetype size, const char (&upperLiteral)[N])
{
    if (size != N - 1)
        return false;
    for (qsizetype i = 0; i < N - 1; ++i) {
        if (toUpperAscii(data[i]) != upperLiteral[i])
            return false;
    }
    return true;
}
QString toLowerAscii(const QString &text);
QString toUpperAscii(const QString &text);

} // namespace TextCodec
} // namespace VyContacts

#endif
