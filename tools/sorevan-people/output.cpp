/*
 * Writes the program's results to standard output and its messages to standard error. Small
 * documents go through the shared stream of out(); long listings gather in a StdoutBuffer, which
 * JsonArrayWriter fills through the JsonText helpers, block by block. Both ways end in the same
 * stdout, but the buffer flushes out() only when it is constructed, so text sent to out() while a
 * buffer is in use may land out of order. Write errors are kept in stdout's own error flag, which
 * finish() and failed() read.
 */
#include "output.h"

#include <vyi18n.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

QTextStream &out()
{
    // Built on the first call and shared by later ones, so text from different callers keeps its
    // order.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int fail(const QString &message)
{
    // Results printed so far go out before the message; otherwise, on a terminal showing both
    // streams, the message could overtake them.
    out().flush();
    err() << "sorevan-people: " << message << Qt::endl;
    return 1;
}

int misuse(const QString &message)
{
    out().flush();
    err() << "sorevan-people: " << i18nc("a command-line mistake: message and where to look", "%1 (see --help)", message) << Qt::endl;
    return 2;
}

void warn(const QString &message)
{
    out().flush();
    err() << "sorevan-people: " << i18nc("@info message prefix", "warning: %1", message) << Qt::endl;
}

void reportError(const QString &message)
{
    out().flush();
    err() << "sorevan-people: " << i18nc("@info message prefix", "error: %1", message) << Qt::endl;
}

void printJson(const QJsonObject &object)
{
    out() << QJsonDocument(object).toJson(QJsonDocument::Indented);
    out().flush();
}

StdoutBuffer::StdoutBuffer()
{
    // Room for a block and some overshoot: written() tests the size only after an element has been
    // added.
    m_text.reserve(BlockChars + 4096);
    // What went through out() comes first.
    out().flush();
}

// Hands over the rest but reports nothing; a caller that needs to know of a failure calls finish()
// first.
StdoutBuffer::~StdoutBuffer()
{
    writeText();
}

bool StdoutBuffer::finish()
{
    writeText();
    // fwrite may only have filled stdio's buffer, so an error such as a full disk can first show
    // at this flush.
    return std::fflush(stdout) == 0 && !failed();
}

bool StdoutBuffer::failed() const
{
    return std::ferror(stdout) != 0;
}

void StdoutBuffer::writeText()
{
    if (!m_text.isEmpty() && !failed()) {
        // Text written here never holds a lone surrogate (terminalText and
        // the JSON escapes see to it), so this is QTextStream's conversion.
        const QByteArray bytes = m_text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    // Cleared even when nothing was written: after a failure the text is dropped instead of piling
    // up.
    m_text.clear();
}

namespace JsonText
{
namespace
{
// Takes 0 to 15 and gives lower-case digits: 11 becomes 'a' + 1, 'b'.
char16_t hexDigit(uint value)
{
    return char16_t(value < 10 ? u'0' + value : u'a' + value - 10);
}

void appendUnicodeEscape(QString &out, char16_t u)
{
    const char16_t escape[] = {u'\\', u'u', hexDigit(u >> 12), hexDigit((u >> 8) & 0xf), hexDigit((u >> 4) & 0xf), hexDigit(u & 0xf)};
    out.append(reinterpret_cast<const QChar *>(escape), 6);
}
}

// Copies unescaped runs whole instead of unit by unit. For ab"c the quote ends the run: "ab" is
// appended, then the escape, and the run starting at c is appended after the loop.
void appendString(QString &out, QStringView text)
{
    out += u'"';
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *plain = begin; // start of the run that needs no escape
    for (const char16_t *p = begin; p != end; ++p) {
        const char16_t u = *p;
        if (u >= 0x20 && u != u'"' && u != u'\\' && !QChar::isSurrogate(u)) {
            continue;
        }
        if (QChar::isHighSurrogate(u) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            // Skips the low half too and leaves the run's start alone, so both halves are copied
            // with the run.
            ++p; // a pair stands for itself
            continue;
        }
        out.append(reinterpret_cast<const QChar *>(plain), p - plain);
        plain = p + 1;
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case 0x08:
            out += QLatin1String("\\b");
            break;
        case 0x0c:
            out += QLatin1String("\\f");
            break;
        case 0x0a:
            out += QLatin1String("\\n");
            break;
        case 0x0d:
            out += QLatin1String("\\r");
            break;
        case 0x09:
            out += QLatin1String("\\t");
            break;
        default:
            // Other control characters, and a surrogate without its other half.
            appendUnicodeEscape(out, u);
        }
    }
    out.append(reinterpret_cast<const QChar *>(plain), end - plain);
    out += u'"';
}

void appendIndent(QString &out, int depth)
{
    // Deep enough for every document the program writes; deeper ones take
    // the long way.
    static constexpr char spaces[] = "                                                                ";
    const qsizetype width = 4 * qsizetype(depth);
    // sizeof counts the terminating zero, so "less than" admits widths up to the literal's full
    // length.
    if (width < qsizetype(sizeof spaces)) {
        out.append(QLatin1String(spaces, width));
    } else {
        out.append(QString(width, u' '));
    }
}

void appendStringArray(QString &out, const QStringList &values, int depth)
{
    // An empty list still gets its line break: '[', then ']' on a line of its own.
    out += QLatin1String("[\n");
    for (qsizetype i = 0; i < values.size(); ++i) {
        appendIndent(out, depth + 1);
        appendString(out, values.at(i));
        out += QLatin1String(i + 1 < values.size() ? ",\n" : "\n");
    }
    appendIndent(out, depth);
    out += u']';
}
}

void JsonText::appendObject(QString &out, const QJsonObject &object, int depth)
{
    // The object as a document of its own, every line indented: strings
    // never hold a raw line break (the encoder escapes it), so every '\n'
    // ends a line.
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    const QString indent(4 * depth, u' ');
    qsizetype start = 0;
    // The final line break is left out, so that the caller can put a comma right after the '}'.
    const qsizetype end = text.endsWith(u'\n') ? text.size() - 1 : text.size();
    while (start < end) {
        qsizetype newline = text.indexOf(u'\n', start);
        if (newline < 0 || newline > end) {
            newline = end;
        }
        out += indent;
        out += QStringView(text).sliced(start, newline - start);
        if (newline < end) {
            out += u'\n';
        }
        start = newline + 1;
    }
}

JsonArrayWriter::JsonArrayWriter(const QString &key)
{
    QString &text = m_output.text();
    text += QLatin1String("{\n    ");
    JsonText::appendString(text, key);
    text += QLatin1String(": [\n");
}

JsonArrayWriter::~JsonArrayWriter()
{
    // Closes the document if the caller left early, but never a second time.
    if (!m_finished) {
        finish();
    }
}

QString &JsonArrayWriter::beginElement()
{
    QString &text = m_output.text();
    // The comma comes before an element, since only now is it known that another follows.
    if (!m_empty) {
        text += QLatin1String(",\n");
    }
    m_empty = false;
    return text;
}

bool JsonArrayWriter::finish()
{
    m_finished = true;
    QString &text = m_output.text();
    if (!m_empty) {
        text += u'\n';
    }
    text += QLatin1String("    ]\n}\n");
    return m_output.finish();
}

namespace
{
// Judges one UTF-16 unit, so it is also true for the halves of a valid pair; terminalText() must
// take pairs out first.
bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // C0, DEL, C1
        || c == 0x2028 || c == 0x2029 // line and paragraph separators
        || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) // bidi embeddings, overrides, isolates
        || c == 0x200e || c == 0x200f || c == 0x061c // directional marks
        || (c >= 0xd800 && c <= 0xdfff); // a lone surrogate
}
}

QString terminalText(const QString &text)
{
    // Printable ASCII, which most names and every URI are, is checked first.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = p + text.size();
    // Also stops at a valid surrogate pair; the loop below then copies it unchanged.
    while (p != end && ((*p >= 0x20 && *p < 0x7f) || !needsEscape(*p))) {
        ++p;
    }
    if (p == end) {
        return text;
    }
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        const char32_t u = c.unicode();
        if (!needsEscape(u)) {
            result += c;
        } else if (u == '\n') {
            result += QLatin1String("\\n");
        } else if (u == '\r') {
            result += QLatin1String("\\r");
        } else if (u == '\t') {
            result += QLatin1String("\\t");
        } else if (u == 0x1b) {
            result += QLatin1String("\\e");
        } else if (u <= 0xff) {
            // Padded to two digits: 0x07 gives \x07.
            result += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        } else {
            result += QStringLiteral("\\u{%1}").arg(uint(u), 4, 16, QLatin1Char('0'));
        }
    }
    return result;
}
