#ifndef SOREVAN_SOREVAN_PEOPLE_OUTPUT_H
#define SOREVAN_SOREVAN_PEOPLE_OUTPUT_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

/// Standard output and standard error, as UTF-8 text streams.
QTextStream &out();
QTextStream &err();

/// Prints "sorevan-people: MESSAGE" on stderr and returns the failure status (1).
int fail(const QString &message);
/// Prints a command-line mistake on stderr and returns the usage status (2).
int misuse(const QString &message);
/// A warning on stderr that does not change the exit status.
void warn(const QString &message);
/// Reports a failure that makes the command exit 1 later: "sorevan-people: error: " and the message on stderr.
void reportError(const QString &message);

/// Prints @p object as an indented JSON document on stdout.
void printJson(const QJsonObject &object);

/**
 * Standard output in large blocks: text is gathered here and written as
 * UTF-8 with one write for many lines, after what out() holds. A listing of
 * a whole book then costs a write per block instead of one per line.
 */
class StdoutBuffer
{
public:
    StdoutBuffer();
    /// Writes what is left.
    ~StdoutBuffer();
    StdoutBuffer(const StdoutBuffer &) = delete;
    StdoutBuffer &operator=(const StdoutBuffer &) = delete;

    /// Where the next text goes; call written() after adding to it.
    QString &text() { return m_text; }
    /// Writes the gathered text once a block is full.
    void written()
    {
        if (m_text.size() >= BlockChars) {
            writeText();
        }
    }
    /// Writes everything gathered and flushes stdout; false when writing failed.
    bool finish();
    /// True once a write to stdout has failed: nothing more will reach it.
    bool failed() const;

private:
    // Large enough that a write costs little next to the formatting, small
    // enough not to matter next to the model.
    static constexpr qsizetype BlockChars = 32 * 1024;
    void writeText();

    QString m_text;
};

/**
 * Pieces of JSON exactly as QJsonDocument writes them in its indented form
 * (four spaces a level), for output written piece by piece instead of being
 * built as one document first.
 */
namespace JsonText
{
/// Appends @p text quoted and escaped as QJsonDocument escapes it.
void appendString(QString &out, QStringView text);
/// Appends the indentation of a value @p depth levels deep.
void appendIndent(QString &out, int depth);
/// Appends the array of @p values whose opening stands at @p depth, from '[' to ']'.
void appendStringArray(QString &out, const QStringList &values, int depth);
/// Appends @p object @p depth levels deep, from its indentation to its '}'.
void appendObject(QString &out, const QJsonObject &object, int depth);
}

/**
 * The document {"KEY": [ELEMENT, ...]} on stdout, written one element at a
 * time so that a whole book never has to be held as one JSON value: its bytes
 * are exactly those printJson() gives for the complete object. Each element
 * is written by the caller into beginElement()'s text as an object two
 * levels deep (starting at its own indentation, ending at its '}').
 */
class JsonArrayWriter
{
public:
    /// Writes the document's opening.
    explicit JsonArrayWriter(const QString &key);
    ~JsonArrayWriter();
    JsonArrayWriter(const JsonArrayWriter &) = delete;
    JsonArrayWriter &operator=(const JsonArrayWriter &) = delete;

    /// The text to write the next element into (what separates it from the one before is there already).
    QString &beginElement();
    /// Ends the element begun last.
    void endElement() { m_output.written(); }
    /// Writes the closing and flushes stdout; false when writing failed.
    bool finish();
    /// True once a write to stdout has failed: nothing more will reach it.
    bool failed() const { return m_output.failed(); }

private:
    StdoutBuffer m_output;
    bool m_empty = true;
    bool m_finished = false;
};

/**
 * @p text fit for a terminal: control characters (C0, DEL, C1), line and
 * paragraph separators and bidirectional overrides are written as escapes
 * ("\n", "\e", "\x7f", "\u{202e}"), so a name can neither break a line, fake
 * another entry nor send commands to the terminal. JSON output needs none of
 * this: its encoder escapes what it must.
 */
QString terminalText(const QString &text);

#endif
