#include "addressee_p.h"
#include "contacts_debug.h"
#include "textcodec_p.h"
#include "vcardparser_p.h"
#include "vcardproperty_p.h"

#include <cstring>

namespace VyContacts
{

using namespace TextCodec;

namespace
{

// HeadIncomplete is an answer of LineEncoding only: the line joined so far has no value colon yet,
// so its encoding is still open. encodingOf() returns one of the other three.
enum Encoding { NoEncoding = 0, QuotedPrintable = 1, Base64 = 2, HeadIncomplete = -1 };

// A parameter as a view into the line, neither trimmed nor unquoted. A bare 2.1 token such as
// "HOME" is held in name, with value null and hasValue false, which keeps it apart from "TYPE="
// with an empty value.
struct ParamView
{
    const char *name;
    qsizetype nameSize;
    const char *value;
    qsizetype valueSize;
    bool hasValue;
};

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Narrows the view in place by moving the start and shrinking the size; the bytes are untouched.
// Text made of blanks alone ends with size 0.
void trim(const char *&b, qsizetype &n)
{
    while (n > 0 && isSpace(*b)) {
        ++b;
        --n;
    }
    while (n > 0 && isSpace(b[n - 1]))
        --n;
}

inline bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Dots are allowed for groups only: splitHead() cuts at the last dot, so "a.b.TEL" leaves the
// group "a.b" while the name can hold none.
bool isValidName(const char *b, qsizetype n, bool allowDots)
{
    if (n == 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isNameChar(b[i]) && !(allowDots && b[i] == '.'))
            return false;
    }
    return true;
}

bool isBase64Line(const char *b, const char *e)
{
    // An empty line does not count as base64, so a blank line ends unindented data. A property
    // line ends it too, since its ':' is outside the accepted set.
    if (b == e)
        return false;
    for (; b < e; ++b) {
        const char c = *b;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || isSpace(c)))
            return false;
    }
    return true;
}

template<qsizetype N>
bool equalsUpperTrimmed(const char *b, qsizetype n, const char (&upperLiteral)[N])
{
    trim(b, n);
    return equalsUpper(b, n, upperLiteral);
}

// The upper-case form of @p b, shared from @p known when it is one of them.
template<size_t N>
QByteArray upperCased(const char *b, qsizetype n, const QByteArray (&known)[N])
{
    char upper[32];
    if (n <= qsizetype(sizeof upper)) {
        for (qsizetype i = 0; i < n; ++i)
            upper[i] = toUpperAscii(b[i]);
        // The size test must come first. For n == 0 upper[0] is unset, and it is not read because
        // the known names all have at least one character.
        for (const QByteArray &k : known) {
            if (k.size() == n && k.front() == upper[0] && std::memcmp(k.constData(), upper, size_t(n)) == 0)
                return k;
        }
        return QByteArray(upper, n);
    }
    QByteArray out(b, n);
    for (char &c : out)
        c = toUpperAscii(c);
    return out;
}

// Names seen in nearly every card share one static copy instead of an
// allocation per line.
QByteArray canonicalName(const char *b, qsizetype n)
{
    static const QByteArray known[] = {
        QByteArrayLiteral("FN"),      QByteArrayLiteral("N"),     QByteArrayLiteral("EMAIL"),    QByteArrayLiteral("TEL"),
        QByteArrayLiteral("ADR"),     QByteArrayLiteral("ORG"),   QByteArrayLiteral("NOTE"),     QByteArrayLiteral("UID"),
        QByteArrayLiteral("PHOTO"),   QByteArrayLiteral("BDAY"),  QByteArrayLiteral("TITLE"),    QByteArrayLiteral("URL"),
        QByteArrayLiteral("REV"),     QByteArrayLiteral("ROLE"),  QByteArrayLiteral("NICKNAME"), QByteArrayLiteral("CATEGORIES"),
        QByteArrayLiteral("LABEL"),   QByteArrayLiteral("BEGIN"), QByteArrayLiteral("END"),      QByteArrayLiteral("VERSION"),
        QByteArrayLiteral("PRODID"),  QByteArrayLiteral("GEO"),   QByteArrayLiteral("TZ"),       QByteArrayLiteral("IMPP"),
        QByteArrayLiteral("AGENT"),   QByteArrayLiteral("LOGO"),  QByteArrayLiteral("KIND"),     QByteArrayLiteral("X-ABLABEL"),
        QByteArrayLiteral("X-ABUID"),
    };
    return upperCased(b, n, known);
}

QByteArray canonicalParameterName(const char *b, qsizetype n)
{
    static const QByteArray known[] = {
        QByteArrayLiteral("TYPE"),      QByteArrayLiteral("PREF"), QByteArrayLiteral("VALUE"), QByteArrayLiteral("LANGUAGE"),
        QByteArrayLiteral("MEDIATYPE"), QByteArrayLiteral("PID"),  QByteArrayLiteral("ALTID"), QByteArrayLiteral("LABEL"),
    };
    return upperCased(b, n, known);
}

// The TYPE values that fill most cards, shared rather than allocated.
QString typeValue(const char *b, qsizetype n)
{
    // Both spellings are listed because the case of a TYPE value is kept: "HOME" and "home" each
    // find their own entry, while "Home" matches neither and is decoded into a new string.
    static const QString known[] = {
        QStringLiteral("HOME"),  QStringLiteral("WORK"),     QStringLiteral("CELL"), QStringLiteral("VOICE"),    QStringLiteral("FAX"),
        QStringLiteral("PREF"),  QStringLiteral("INTERNET"), QStringLiteral("MSG"),  QStringLiteral("PAGER"),    QStringLiteral("OTHER"),
        QStringLiteral("JPEG"),  QStringLiteral("PNG"),      QStringLiteral("home"), QStringLiteral("work"),     QStringLiteral("cell"),
        QStringLiteral("voice"), QStringLiteral("fax"),      QStringLiteral("pref"), QStringLiteral("internet"), QStringLiteral("other"),
        QStringLiteral("text"),  QStringLiteral("x400"),
    };
    // The longest entries, such as "INTERNET", have 8 characters, so longer values can skip the
    // search.
    if (n <= 8) {
        for (const QString &k : known) {
            if (k.size() != n)
                continue;
            qsizetype i = 0;
            while (i < n && k.at(i).unicode() == static_cast<unsigned char>(b[i]))
                ++i;
            if (i == n)
                return k;
        }
    }
    return decode(b, n, Charset::Auto);
}

// Resolves quotes and the ^-escapes of parameter values ("^n", "^^", "^'").
QString parameterValue(const char *b, qsizetype n, bool isType)
{
    trim(b, n);
    if (n >= 2 && b[0] == '"' && b[n - 1] == '"') {
        ++b;
        n -= 2;
    }
    // Without a '^' there is nothing to resolve and the bytes can be decoded directly, with no
    // intermediate copy.
    if (!std::memchr(b, '^', size_t(n)))
        return isType ? typeValue(b, n) : decode(b, n, Charset::Auto);
    QByteArray out;
    out.reserve(n);
    // An escape consumes both of its bytes, so "^^n" gives "^n" and not a line break. A '^' before
    // any other character, or at the very end, stays as it is.
    for (qsizetype i = 0; i < n; ++i) {
        const char c = b[i];
        if (c == '^' && i + 1 < n) {
            const char next = b[i + 1];
            if (next == 'n' || next == 'N') {
                out.append('\n');
                ++i;
                continue;
            }
            if (next == '^') {
                out.append('^');
                ++i;
                continue;
            }
            if (next == '\'') {
                out.append('"');
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return decode(out.constData(), out.size(), Charset::Auto);
}

// Calls f(begin, size) for every comma separated item of a TYPE value. A
// quoted list ("voice,home") is a list too, as 4.0 writes them.
template<typename F>
void forEachListItem(const char *b, qsizetype n, F f)
{
    qsizetype start = 0;
    // The loop runs one step past the last byte so that the final item is passed on as well.
    // Quotes are stripped from each piece, not from the whole: "voice,home" in quotes splits into
    // one piece with a leading quote and one with a trailing quote, and both come out bare. Empty
    // items, as in "voice,,home", are dropped.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || b[i] == ',') {
            const char *ib = b + start;
            qsizetype in = i - start;
            trim(ib, in);
            while (in > 0 && *ib == '"') {
                ++ib;
                --in;
            }
            while (in > 0 && ib[in - 1] == '"')
                --in;
            trim(ib, in);
            if (in > 0)
                f(ib, in);
            start = i + 1;
        }
    }
}

Encoding encodingOfParam(const ParamView &p)
{
    // A bare token is its own value, while a named parameter counts only when the name is
    // ENCODING. The short forms "QP" and "B" need that name; standing alone they are left to be
    // read as TYPE values.
    const char *b = p.hasValue ? p.value : p.name;
    qsizetype n = p.hasValue ? p.valueSize : p.nameSize;
    if (p.hasValue) {
        const char *nb = p.name;
        qsizetype nn = p.nameSize;
        trim(nb, nn);
        if (!equalsUpper(nb, nn, "ENCODING"))
            return NoEncoding;
    }
    trim(b, n);
    if (n >= 2 && b[0] == '"' && b[n - 1] == '"') {
        ++b;
        n -= 2;
    }
    if (equalsUpper(b, n, "QUOTED-PRINTABLE") || (p.hasValue && equalsUpper(b, n, "QP")))
        return QuotedPrintable;
    if (equalsUpper(b, n, "BASE64") || (p.hasValue && equalsUpper(b, n, "B")))
        return Base64;
    return NoEncoding;
}

bool isPlainEncodingToken(const char *b, qsizetype n)
{
    return equalsUpper(b, n, "8BIT") || equalsUpper(b, n, "7BIT");
}

// The properties a summary of a card is made of.
bool isSummaryName(const char *b, qsizetype n)
{
    return equalsUpper(b, n, "FN") || equalsUpper(b, n, "N") || equalsUpper(b, n, "EMAIL") || equalsUpper(b, n, "TEL")
        || equalsUpper(b, n, "PHOTO");
}

} // namespace

// One logical line cut into views; nothing is copied, so a Head must not outlive the buffer its
// line was read from. The params beyond paramCount are unset.
struct VCardParser::Head
{
    const char *group;
    qsizetype groupSize;
    const char *name;
    qsizetype nameSize;
    // Room beyond the stored limit for what a writer adds to a full
    // property (ENCODING, VALUE, TYPE of a photo).
    ParamView params[maxParameters + 8];
    int paramCount;
    const char *value;
    qsizetype valueSize;
};

namespace
{

// Splits "group.NAME;params:value". False when the line has no value colon
// (a head folded over more lines than read so far, or a broken line).
template<typename Head>
bool splitHead(const char *s, qsizetype n, Head &h, bool honourQuotes)
{
    // For "item1.TEL;TYPE=cell:+123" this stops at the first ';', leaving "item1.TEL" to be cut
    // into group and name. The loop below then reads TYPE and "cell", and "+123" becomes the
    // value.
    qsizetype i = 0;
    while (i < n && s[i] != ';' && s[i] != ':')
        ++i;
    if (i == n)
        return false;
    const char *tok = s;
    qsizetype tokSize = i;
    trim(tok, tokSize);
    h.group = nullptr;
    h.groupSize = 0;
    h.name = tok;
    h.nameSize = tokSize;
    // Searching from the end makes the last dot the separator, so a group may contain dots of its
    // own.
    for (qsizetype k = tokSize - 1; k >= 0; --k) {
        if (tok[k] == '.') {
            h.group = tok;
            h.groupSize = k;
            h.name = tok + k + 1;
            h.nameSize = tokSize - k - 1;
            break;
        }
    }
    h.paramCount = 0;
    while (i < n && s[i] == ';') {
        ++i;
        const qsizetype start = i;
        qsizetype eq = -1;
        bool quoted = false;
        while (i < n) {
            const char c = s[i];
            // Inside quotes ';', ':' and '=' are plain text, so a quoted parameter may contain a
            // colon without ending the head.
            if (c == '"' && honourQuotes) {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == ';' || c == ':')
                    break;
                // Only the first '=' separates name from value; later ones belong to the value.
                if (c == '=' && eq < 0)
                    eq = i;
            }
            ++i;
        }
        if (i == n)
            return false;
        // Parameters beyond the array are dropped but still scanned, since the value can be found
        // only by passing over them.
        if (h.paramCount < int(sizeof h.params / sizeof h.params[0])) {
            ParamView &p = h.params[h.paramCount];
            if (eq >= 0) {
                p.name = s + start;
                p.nameSize = eq - start;
                p.value = s + eq + 1;
                p.valueSize = i - eq - 1;
                p.hasValue = true;
            } else {
                p.name = s + start;
                p.nameSize = i - start;
                p.value = nullptr;
                p.valueSize = 0;
                p.hasValue = false;
            }
            ++h.paramCount;
        }
    }
    // Here s[i] is the ':' that ended the head. Further colons stay in the value, which is kept
    // untrimmed.
    h.value = s + i + 1;
    h.valueSize = n - i - 1;
    return true;
}

template<typename Head>
bool parseHead(const char *s, qsizetype n, Head &h)
{
    // The second attempt treats quotes as ordinary characters and rescues lines with a stray one.
    // In TEL;TYPE="cell:123 the quote never closes, so the first pass finds no colon; the second
    // gives the value "123".
    return splitHead(s, n, h, true) || splitHead(s, n, h, false);
}

// The encoding the parameters give; with @p before, only those that end before it count.
template<typename Head>
Encoding encodingOf(const Head &h, const char *before = nullptr)
{
    // The last encoding named wins. readParameters() follows the same rule, and the two must
    // agree: this result decides how lines are joined, that one how the joined value is decoded.
    Encoding e = NoEncoding;
    for (int k = 0; k < h.paramCount; ++k) {
        const ParamView &pv = h.params[k];
        // Parameters are in line order, so once one reaches the limit the later ones do too.
        if (before && (pv.hasValue ? pv.value + pv.valueSize : pv.name + pv.nameSize) >= before)
            break;
        const Encoding pe = encodingOfParam(pv);
        if (pe != NoEncoding)
            e = pe;
    }
    return e;
}

// Turns the line breaks of a decoded quoted-printable text into the "\n"
// escape of the stored form.
QString escapeLineBreaks(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // CR LF is one break, so "a", CR, LF, "b" gives a single escape between the letters; a
        // lone CR or LF also gives one.
        if (c == QLatin1Char('\r')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(QLatin1String("\\n"));
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\\n"));
        } else {
            out.append(c);
        }
    }
    return out;
}

// How a 2.1 value's ',' and ';' are written in the stored (3.0) form. 2.1
// has no lists and escapes only the ';' of compound values, so its commas
// are text, as is a bare ';' in a value of one part; 3.0 escapes both there.
// Unknown and X- properties keep theirs: their writers' separators are not
// known (an Android X-ANDROID-CUSTOM line is ';'-separated).
enum class Separators21 { Kept, Compound, List, Text };

Separators21 separatorsOf21(const QByteArray &name)
{
    static const QByteArray compound[] = {"N", "ADR", "ORG"};
    static const QByteArray lists[] = {"CATEGORIES", "NICKNAME"};
    static const QByteArray text[] = {"FN", "NOTE", "TITLE", "ROLE", "LABEL", "MAILER", "PRODID", "UID", "EMAIL", "SORT-STRING", "CLASS"};
    for (const QByteArray &n : compound) {
        if (n == name)
            return Separators21::Compound;
    }
    for (const QByteArray &n : lists) {
        if (n == name)
            return Separators21::List;
    }
    for (const QByteArray &n : text) {
        if (n == name)
            return Separators21::Text;
    }
    return Separators21::Kept;
}

// vCard 2.1 escapes only ';': any other backslash is literal text, and is
// doubled so that the stored (3.0) form means the same; ',' and a bare ';'
// are escaped where the 3.0 form of the property reads them as separators.
QString backslashesOf21(const QString &text, Separators21 separators)
{
    const bool escapeCommas = separators == Separators21::Compound || separators == Separators21::Text;
    const bool escapeSemicolons = separators == Separators21::List || separators == Separators21::Text;
    if (!text.contains(QLatin1Char('\\')) && !(escapeCommas && text.contains(QLatin1Char(',')))
        && !(escapeSemicolons && text.contains(QLatin1Char(';'))))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n && text.at(i + 1) == QLatin1Char(';')) {
            out.append(c);
            out.append(text.at(++i));
        } else if (c == QLatin1Char('\\')) {
            out.append(QLatin1String("\\\\"));
        } else if ((c == QLatin1Char(',') && escapeCommas) || (c == QLatin1Char(';') && escapeSemicolons)) {
            out.append(QLatin1Char('\\'));
            out.append(c);
        } else {
            out.append(c);
        }
    }
    return out;
}

bool decodeDataUri(const QString &uri, QByteArray &bytes, QString &mediaType)
{
    // data:[<mediatype>][;base64],<data>
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    // The caller has checked for "data:", which takes positions 0 to 4, so a comma can stand at 5
    // at the earliest. The same test catches -1, no comma at all.
    if (comma < 5)
        return false;
    const QStringList header = uri.mid(5, comma - 5).split(QLatin1Char(';'));
    bool base64 = false;
    // Item 0 is the media type. In "data:image/png;base64,AAAA" the comma is at 21, the header is
    // "image/png;base64", and the search for the marker begins at item 1.
    for (qsizetype k = 1; k < header.size(); ++k) {
        if (header.at(k).trimmed().compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0)
            base64 = true;
    }
    mediaType = header.value(0).trimmed();
    const QByteArray payload = uri.mid(comma + 1).toUtf8();
    bytes = base64 ? TextCodec::decodeBase64(payload.constData(), payload.size()) : QByteArray::fromPercentEncoding(payload);
    // An empty payload counts as failure, and takePhoto() then keeps the text as a URL.
    return !bytes.isEmpty();
}

} // namespace

QString VCardParser::sourceForWarning() const
{
    // Quoted as a string would be, so the reader sees where the name ends.
    if (m_source.isEmpty())
        return QString();
    QString text;
    // QDebug puts the quotes around the string and a space after it; the temporary is destroyed at
    // the end of this statement, which completes the text, and trimmed() removes the space.
    QDebug(&text) << m_source;
    return QStringLiteral("in ") + text.trimmed();
}

VCardParser::VCardParser(const QByteArray &data)
    : m_data(data)
{
    // A UTF-16 text (Windows programs write them) is read as its UTF-8
    // equivalent; a UTF-8 byte-order mark is skipped.
    const qsizetype n = m_data.size();
    const auto *u = reinterpret_cast<const unsigned char *>(m_data.constData());
    if (n >= 2
        && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF) || (n >= 4 && u[0] == 0 && u[1] != 0 && u[2] == 0)
            || (n >= 4 && u[0] != 0 && u[1] == 0 && u[3] == 0))) {
        bool bigEndian = (u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0 && u[1] != 0);
        qsizetype start = (u[0] == 0xFF || u[0] == 0xFE) ? 2 : 0;
        QString text((n - start) / 2, Qt::Uninitialized);
        char16_t *dst = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const unsigned char a = u[start + 2 * i];
            const unsigned char b = u[start + 2 * i + 1];
            dst[i] = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
        }
        m_data = text.toUtf8();
        m_converted = true;
    }
    // The data is not copied: it may be a mapped file of many cards.
    m_begin = m_data.constData();
    m_end = m_begin + m_data.size();
    if (m_data.size() >= 3 && quint8(m_begin[0]) == 0xEF && quint8(m_begin[1]) == 0xBB && quint8(m_begin[2]) == 0xBF)
        m_begin += 3;
    m_pos = m_begin;
}

VCardParser::Physical VCardParser::physicalAt(const char *pos)
{
    // readLogicalLine() looks at the line after the current one and, when it is no continuation,
    // starts with it on the next call. The remembered result saves that second search.
    if (m_peek.begin == pos)
        return m_peek;
    // The next LF is remembered: a text with CR line ends only must not be
    // searched to its end for every line.
    if (m_nextLf < pos) {
        m_nextLf = static_cast<const char *>(std::memchr(pos, '\n', size_t(m_end - pos)));
        if (!m_nextLf)
            m_nextLf = m_end;
    }
    // The search for CR stops at the next LF, so a text with LF ends only is not scanned to its
    // end for each line either.
    const char *p = static_cast<const char *>(std::memchr(pos, '\r', size_t(m_nextLf - pos)));
    if (!p)
        p = m_nextLf;
    // The range from begin to end leaves out the line break, and next points behind it. A last
    // line without a break keeps next at m_end.
    Physical line {pos, p, p};
    if (p < m_end) {
        line.next = p + 1;
        if (*p == '\r' && line.next < m_end && *line.next == '\n')
            ++line.next;
    }
    m_peek = line;
    return line;
}

// True when the line after @p line continues it by folding; such a line
// starts a property of its own, however much it looks like base64.
bool VCardParser::startsFoldedLine(const Physical &line) const
{
    if (line.next >= m_end)
        return false;
    const char c = *line.next;
    return isSpace(c);
}

// The transfer encoding of a logical line that is still being joined. The
// head is complete once the line has a colon; until then only the bytes
// added since the last look are searched, so a long folded head costs
// linear time.
class VCardParser::LineEncoding
{
public:
    Encoding of(const char *d, qsizetype n)
    {
        // Once the head is complete the answer is final, and joining more of the value does not
        // parse it again.
        if (m_known && m_encoding != HeadIncomplete)
            return m_encoding;
        m_known = true;
        m_colonSearched = qMin(m_colonSearched, n);
        if (!std::memchr(d + m_colonSearched, ':', size_t(n - m_colonSearched))) {
            m_colonSearched = n;
            m_encoding = HeadIncomplete;
            return m_encoding;
        }
        Head h;
        if (splitHead(d, n, h, true)) {
            m_encoding = encodingOf(h);
        } else if (splitHead(d, n, h, false)) {
            // A quote still open may close on a later line, and what
            // follows it may then be no parameter at all: only the
            // parameters before it decide.
            const char *quote = static_cast<const char *>(std::memchr(d, '"', size_t(n)));
            m_encoding = encodingOf(h, quote);
        } else {
            m_encoding = HeadIncomplete;
        }
        m_colonSearched = n;
        return m_encoding;
    }

private:
    bool m_known = false;
    Encoding m_encoding = NoEncoding;
    // An offset and not a pointer, because the line moves from the input into m_scratch when its
    // first continuation is added.
    qsizetype m_colonSearched = 0;
};

VCardParser::Continuation VCardParser::continuationOf(const char *cd, qsizetype cs, const Physical &next, bool tooLong,
                                                      LineEncoding &encoding, qsizetype &softBreakAt) const
{
    // White space after a soft line break's '=' is tolerated, within reason.
    qsizetype t = cs;
    // At most 16 trailing blanks are passed over. Afterwards t - 1 is the place of the last other
    // character, which is a soft break if it is '='.
    while (t > 0 && t > cs - 16 && isSpace(cd[t - 1]))
        --t;
    softBreakAt = t - 1;
    // Tested before folding, because white space at the start of the next line is content after a
    // soft break and must not be removed as a fold mark. The test for END:VCARD keeps a value that
    // ends in a stray '=' from swallowing the end of its card.
    if (t > 0 && cd[t - 1] == '=' && !tooLong && encoding.of(cd, cs) == QuotedPrintable
        && !equalsUpperTrimmed(next.begin, next.end - next.begin, "END:VCARD"))
        return SoftLineBreak;
    if (next.begin < next.end && isSpace(*next.begin))
        return FoldedLine;
    // Only 2.1 cards may carry base64 on lines without indentation. The cheap tests on the next
    // line come first, so the head is parsed only when the line could really be data.
    if (m_version21 && !tooLong && isBase64Line(next.begin, next.end) && encoding.of(cd, cs) == Base64 && !startsFoldedLine(next))
        return UnindentedBase64;
    return NoContinuation;
}

bool VCardParser::appendContinuation(Continuation kind, const Physical &first, const Physical &next, qsizetype softBreakAt, bool &inScratch)
{
    // The first continuation copies the line into m_scratch. Lines without one are used straight
    // from the input.
    if (!inScratch) {
        m_scratch.clear();
        m_scratch.append(first.begin, first.end - first.begin);
        inScratch = true;
    }
    // Cuts off the '=' and the blanks after it; the next line then follows directly.
    if (kind == SoftLineBreak)
        m_scratch.truncate(softBreakAt);
    // Unfolding removes exactly one white space character: "NOTE:ab" followed by a line of two
    // spaces and "c" gives "NOTE:ab c".
    const char *ab = kind == FoldedLine ? next.begin + 1 : next.begin;
    const qsizetype an = next.end - ab;
    // Checked before appending, so a joined line does not grow past the limit. The caller reacts
    // to false by marking the whole line as too long.
    if (m_scratch.size() + an > maxLineSize) {
        m_scratch.clear();
        return false;
    }
    m_scratch.append(ab, an);
    return true;
}

bool VCardParser::readLogicalLine(const char *&data, qsizetype &size)
{
    if (m_pos >= m_end)
        return false;
    const Physical first = physicalAt(m_pos);
    m_pos = first.next;
    bool inScratch = false;
    bool tooLong = first.end - first.begin > maxLineSize;
    LineEncoding encoding;
    while (m_pos < m_end) {
        const Physical next = physicalAt(m_pos);
        const char *cd = inScratch ? m_scratch.constData() : first.begin;
        const qsizetype cs = inScratch ? m_scratch.size() : first.end - first.begin;
        qsizetype softBreakAt = 0;
        const Continuation kind = continuationOf(cd, cs, next, tooLong, encoding, softBreakAt);
        if (kind == NoContinuation)
            break;
        m_pos = next.next;
        if (tooLong)
            continue;
        if (!appendContinuation(kind, first, next, softBreakAt, inScratch))
            tooLong = true;
    }
    if (tooLong) {
        qCWarning(LX_CONTACTS).noquote() << "skipping a vCard line longer than" << maxLineSize << "bytes" << sourceForWarning();
        m_problem = LineTooLong;
        data = nullptr;
        size = 0;
        return true;
    }
    if (inScratch) {
        data = m_scratch.constData();
        size = m_scratch.size();
    } else {
        data = first.begin;
        size = first.end - first.begin;
    }
    return true;
}

bool VCardParser::next(Addressee &card)
{
    const char *line;
    qsizetype size;
    Head head;
    if (!m_pendingBegin) {
        bool found = false;
        while (readLogicalLine(line, size)) {
            if (size == 0 || !parseHead(line, size, head))
                continue;
            if (equalsUpper(head.name, head.nameSize, "BEGIN") && equalsUpperTrimmed(head.value, head.valueSize, "VCARD")) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    m_pendingBegin = false;
    m_version21 = false;
    m_photoTaken = false;
    m_heldAnything = false;
    m_skipped = 0;
    m_photoLocation = PhotoLocation();
    m_problem = NoProblem;

    // No room is reserved for properties: a file of many empty cards would
    // cost that room for every card.
    Addressee result;
    AddresseePrivate &d = *result.d;
    int depth = 0;
    bool warned = false;
    bool ended = false;
    bool lastWasEmptyAgent = false;
    for (const char *lineStart = m_pos; readLogicalLine(line, size); lineStart = m_pos) {
        if (size == 0 || !parseHead(line, size, head))
            continue;
        if (!isValidName(head.name, head.nameSize, false) || (head.groupSize > 0 && !isValidName(head.group, head.groupSize, true))) {
            qCDebug(LX_CONTACTS) << "skipping a vCard line with a malformed name:" << QByteArray(line, qMin<qsizetype>(size, 60));
            continue;
        }
        if (equalsUpper(head.name, head.nameSize, "BEGIN") && equalsUpperTrimmed(head.value, head.valueSize, "VCARD")) {
            // An embedded card follows an empty AGENT; any other BEGIN means
            // the card before lacked its END.
            if (depth > 0 || lastWasEmptyAgent) {
                ++depth;
                lastWasEmptyAgent = false;
                continue;
            }
            m_pendingBegin = true;
            m_pendingBeginAt = lineStart;
            ended = true;
            break;
        }
        if (equalsUpper(head.name, head.nameSize, "END") && equalsUpperTrimmed(head.value, head.valueSize, "VCARD")) {
            if (depth > 0) {
                --depth;
                continue;
            }
            ended = true;
            break;
        }
        if (depth > 0)
            continue;
        if (equalsUpper(head.name, head.nameSize, "VERSION")) {
            m_version21 = equalsUpperTrimmed(head.value, head.valueSize, "2.1") || equalsUpperTrimmed(head.value, head.valueSize, "2.0");
            continue;
        }
        const char *vb = head.value;
        qsizetype vn = head.valueSize;
        trim(vb, vn);
        lastWasEmptyAgent = vn == 0 && equalsUpper(head.name, head.nameSize, "AGENT");
        // The limit counts what is kept, so that a record written back (with
        // the empty FN and N a 3.0 writer adds) reads back whole.
        if (d.properties.size() + m_skipped >= maxPropertiesPerCard) {
            if (!warned)
                qCWarning(LX_CONTACTS).noquote() << "too many vCard properties; ignoring the rest of the card" << sourceForWarning();
            warned = true;
            m_problem = TooManyProperties;
            continue;
        }
        if (m_summaryOnly && !isSummaryName(head.name, head.nameSize)) {
            // Every such property is kept by a whole read (only an empty
            // name or the photo is dropped), so it counts as kept.
            ++m_skipped;
            continue;
        }
        m_lineStart = lineStart;
        addProperty(d, head);
    }
    m_heldAnything = m_skipped > 0 || !result.isEmpty();
    // The data ended inside the card: what came of it may lack anything.
    if (!ended && m_problem == NoProblem)
        m_problem = Truncated;
    card = result;
    return true;
}

// What the parameters say about decoding the value.
struct VCardParser::ValueCoding
{
    Encoding encoding = NoEncoding;
    Charset charset = Charset::Auto;
    QByteArray charsetName;
};

// The photo's type, looked for beyond the parameter limit: a writer puts it
// after everything else the line carried.
struct VCardParser::PhotoType
{
    QString type;
    QString mediaType;
};

void VCardParser::addProperty(AddresseePrivate &card, const Head &head)
{
    // Filled in place at the end of the record's list; dropped again when it
    // turns out to be the photo or an empty name.
    PropertyData *p = &card.properties.emplaceBack();
    p->name = canonicalName(head.name, head.nameSize);
    if (head.groupSize > 0)
        p->group = QByteArray(head.group, head.groupSize);

    const bool maybePhoto = !m_photoTaken && p->name == "PHOTO";
    PhotoType photo;
    const ValueCoding coding = readParameters(*p, head, maybePhoto ? &photo : nullptr);
    decodeValue(*p, head, coding);

    if (maybePhoto && takePhoto(card, *p, photo)) {
        card.properties.removeLast();
        card.photoIndex = card.properties.size();
        if (!m_converted) {
            m_photoLocation.offset = m_lineStart - m_data.constData();
            m_photoLocation.size = m_pos - m_lineStart;
            m_photoLocation.version21 = m_version21;
        }
        return;
    }
    if (isEmptyName(*p))
        card.properties.removeLast();
}

VCardParser::ValueCoding VCardParser::readParameters(PropertyData &p, const Head &head, PhotoType *photo) const
{
    // A list value ("TYPE=a,b,c") makes one entry per item; the limit
    // counts entries, so that writing them one by one stays within it.
    if (head.paramCount > 0)
        p.parameters.reserve(qMin(head.paramCount + 1, maxParameters));
    ValueCoding coding;
    const auto addType = [&](const char *ib, qsizetype in) {
        // Two separate questions: whether there is room to store the entry, and whether the photo
        // still lacks a type. A TYPE past the limit is therefore still read for the photo, and the
        // first one found stays.
        const bool kept = p.parameters.size() < maxParameters;
        const bool wanted = photo && photo->type.isEmpty();
        if (!kept && !wanted)
            return;
        const QString value = parameterValue(ib, in, true);
        if (kept)
            p.parameters.append(VCardProperty::Parameter {QByteArrayLiteral("TYPE"), value});
        if (wanted)
            photo->type = value;
    };
    for (int k = 0; k < head.paramCount; ++k) {
        const ParamView &pv = head.params[k];
        const char *nb = pv.name;
        qsizetype nn = pv.nameSize;
        trim(nb, nn);
        if (!pv.hasValue) {
            // vCard 2.1: a bare value is a TYPE or an encoding.
            if (nn == 0)
                continue;
            const Encoding e = encodingOfParam(pv);
            if (e != NoEncoding) {
                coding.encoding = e;
                continue;
            }
            if (isPlainEncodingToken(nb, nn))
                continue;
            forEachListItem(nb, nn, addType);
            continue;
        }
        if (!isValidName(nb, nn, false))
            continue;
        // Recognized encodings are consumed here, as are 7BIT and 8BIT, which need no decoding. An
        // unknown one falls through and is stored like any other parameter.
        if (equalsUpper(nb, nn, "ENCODING")) {
            const Encoding e = encodingOfParam(pv);
            const char *vb = pv.value;
            qsizetype vn = pv.valueSize;
            trim(vb, vn);
            if (e != NoEncoding) {
                coding.encoding = e;
                continue;
            }
            if (isPlainEncodingToken(vb, vn))
                continue;
        } else if (equalsUpper(nb, nn, "CHARSET")) {
            const char *vb = pv.value;
            qsizetype vn = pv.valueSize;
            trim(vb, vn);
            if (vn >= 2 && vb[0] == '"' && vb[vn - 1] == '"') {
                ++vb;
                vn -= 2;
            }
            coding.charset = charsetForName(vb, vn);
            coding.charsetName = QByteArray(vb, vn);
            continue;
        } else if (equalsUpper(nb, nn, "TYPE")) {
            forEachListItem(pv.value, pv.valueSize, addType);
            continue;
        }
        if (photo && equalsUpper(nb, nn, "MEDIATYPE")) {
            photo->mediaType = parameterValue(pv.value, pv.valueSize, false);
            if (p.parameters.size() < maxParameters)
                p.parameters.append(VCardProperty::Parameter {QByteArrayLiteral("MEDIATYPE"), photo->mediaType});
            continue;
        }
        if (p.parameters.size() < maxParameters)
            p.parameters.append(VCardProperty::Parameter {canonicalParameterName(nb, nn), parameterValue(pv.value, pv.valueSize, false)});
    }
    return coding;
}

void VCardParser::decodeValue(PropertyData &p, const Head &head, const ValueCoding &coding) const
{
    if (coding.encoding == Base64) {
        p.isBinary = true;
        p.binary = TextCodec::decodeBase64(head.value, head.valueSize);
    } else if (coding.encoding == QuotedPrintable) {
        const QByteArray bytes = decodeQuotedPrintable(head.value, head.valueSize);
        QString text = decode(bytes.constData(), bytes.size(), coding.charset, coding.charsetName);
        if (m_version21)
            text = backslashesOf21(text, separatorsOf21(p.name));
        p.value = escapeLineBreaks(text);
    } else {
        p.value = decode(head.value, head.valueSize, coding.charset, coding.charsetName);
        if (m_version21)
            p.value = backslashesOf21(p.value, separatorsOf21(p.name));
        // Only another charset's decoder (EBCDIC, say) can turn the bytes of
        // one line into a line break.
        if (coding.charset == Charset::Other)
            p.value = escapeLineBreaks(p.value);
    }
}

bool VCardParser::takePhoto(AddresseePrivate &card, const PropertyData &p, const PhotoType &photo)
{
    // MEDIATYPE takes precedence over TYPE when both are present; a type inside a data: URI takes
    // precedence over either.
    const QString type = photo.mediaType.isEmpty() ? photo.type : photo.mediaType;
    Picture picture;
    if (p.isBinary) {
        if (!p.binary.isEmpty())
            picture.setRawData(p.binary, type);
    } else {
        const QString value = p.value.trimmed();
        QByteArray bytes;
        QString mediaType;
        // Text that is no decodable data: URI is kept whole as a URL, including a data: URI whose
        // payload came out empty.
        if (value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) && decodeDataUri(value, bytes, mediaType))
            picture.setRawData(bytes, mediaType.isEmpty() ? type : mediaType);
        else if (!value.isEmpty())
            picture.setUrl(value, type);
    }
    // Returning before any member is changed lets the caller keep the line as a plain property.
    if (picture.isEmpty())
        return false;
    VCardProperty::ParameterList extra;
    // The parameters that describe the picture itself are left out; others, such as PREF, are kept
    // beside the photo.
    for (const VCardProperty::Parameter &param : p.parameters) {
        if (param.name != "MEDIATYPE" && param.name != "TYPE" && param.name != "VALUE")
            extra.append(param);
    }
    m_photoTaken = true;
    card.photo = picture;
    card.photoGroup = p.group;
    card.photoParameters = extra;
    return true;
}

// An empty FN or N says nothing; writers add them only because 3.0 wants them.
bool VCardParser::isEmptyName(const PropertyData &p)
{
    // A group or a parameter is information worth keeping even when the value is blank, so such a
    // property is not dropped.
    if (!p.parameters.isEmpty() || !p.group.isEmpty() || p.isBinary)
        return false;
    if (p.name == "FN")
        return p.value.trimmed().isEmpty();
    if (p.name != "N")
        return false;
    // The parts of N are separated by semicolons, so ";;;;" is as empty as no text at all. For FN
    // a semicolon is text and keeps the property.
    for (QChar c : p.value) {
        if (c != QLatin1Char(';') && !c.isSpace())
            return false;
    }
    return true;
}

Picture VCardParser::photoAt(const QByteArray &data, const PhotoLocation &location)
{
    if (!location.isValid() || location.offset > data.size() || location.size > data.size() - location.offset)
        return Picture();
    // The photo's line alone in a card of the same version: it reads as it
    // did in the whole card, since how a line continues depends only on it
    // and on the lines of its own.
    const QByteArrayView line(data.constData() + location.offset, location.size);
    QByteArray card;
    card.reserve(location.size + 48);
    card.append(location.version21 ? "BEGIN:VCARD\r\nVERSION:2.1\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n");
    card.append(line);
    if (!line.endsWith('\n') && !line.endsWith('\r'))
        card.append("\r\n");
    card.append("END:VCARD\r\n");
    VCardParser parser(card);
    parser.setSummaryOnly(true);
    Addressee read;
    if (!parser.next(read) || read.d->properties.size() > 0)
        return Picture();
    return read.photo();
}

} // namespace VyContacts
