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
 * The document {"KEY": [ELEMENT, ...]} on stdout, written one element at a
 * time so that a whole book never has to be held as one JSON value: its bytes
 * are exactly those printJson() gives for the complete object. Writes go
 * through a buffer of its own, in large blocks, after what out() holds.
 */
class JsonArrayWriter
{
public:
    /// Writes the document's opening.
    explicit JsonArrayWriter(const QString &key);
    ~JsonArrayWriter();
    JsonArrayWriter(const JsonArrayWriter &) = delete;
    JsonArrayWriter &operator=(const JsonArrayWriter &) = delete;

    void append(const QJsonObject &element);
    /// Writes the closing and flushes stdout; false when writing failed.
    bool finish();
    /// True once a write to stdout has failed: nothing more will reach it.
    bool failed() const;

private:
    void writeBuffer();

    QByteArray m_buffer;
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
