#include "output.h"

#include <vyi18n.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

QTextStream &out()
{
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

namespace
{
// Large enough that a write costs little next to the formatting, small
// enough not to matter next to the model.
constexpr qsizetype WriteBlock = 64 * 1024;
}

JsonArrayWriter::JsonArrayWriter(const QString &key)
{
    m_buffer.reserve(WriteBlock + 4096);
    // The key as the encoder writes it (escapes included), from a one-key object.
    const QByteArray head = QJsonDocument(QJsonObject {{key, QJsonArray()}}).toJson(QJsonDocument::Indented);
    // "{\n    KEY: [\n    ]\n}\n": everything up to the empty array's closing.
    m_buffer += head.left(head.lastIndexOf("    ]\n}\n"));
    out().flush();
}

JsonArrayWriter::~JsonArrayWriter()
{
    if (!m_finished) {
        finish();
    }
}

void JsonArrayWriter::append(const QJsonObject &element)
{
    if (!m_empty) {
        m_buffer += ",\n";
    }
    m_empty = false;
    // An element stands two levels deep: the same text as a document of
    // its own, every line indented by eight spaces. Strings never hold a
    // raw line break (the encoder escapes it), so every '\n' ends a line.
    const QByteArray text = QJsonDocument(element).toJson(QJsonDocument::Indented);
    qsizetype start = 0;
    const qsizetype end = text.endsWith('\n') ? text.size() - 1 : text.size();
    while (start < end) {
        qsizetype newline = text.indexOf('\n', start);
        if (newline < 0 || newline > end) {
            newline = end;
        }
        m_buffer += "        ";
        m_buffer += QByteArrayView(text).sliced(start, newline - start);
        if (newline < end) {
            m_buffer += '\n';
        }
        start = newline + 1;
    }
    if (m_buffer.size() >= WriteBlock) {
        writeBuffer();
    }
}

bool JsonArrayWriter::finish()
{
    m_finished = true;
    if (!m_empty) {
        m_buffer += '\n';
    }
    m_buffer += "    ]\n}\n";
    writeBuffer();
    return std::fflush(stdout) == 0 && !failed();
}

bool JsonArrayWriter::failed() const
{
    return std::ferror(stdout) != 0;
}

void JsonArrayWriter::writeBuffer()
{
    if (!m_buffer.isEmpty() && !failed()) {
        std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout);
    }
    m_buffer.clear();
}

namespace
{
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
    bool clean = true;
    for (const QChar c : text) {
        if (needsEscape(c.unicode())) {
            clean = false;
            break;
        }
    }
    if (clean) {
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
            result += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        } else {
            result += QStringLiteral("\\u{%1}").arg(uint(u), 4, 16, QLatin1Char('0'));
        }
    }
    return result;
}
