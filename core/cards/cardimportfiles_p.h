#ifndef SOREVAN_CARDIMPORTFILES_P_H
#define SOREVAN_CARDIMPORTFILES_P_H

#include <QByteArray>
#include <QSet>
#include <QString>

#include <sys/types.h>

namespace Sorevan
{
/// The largest contact file the vCard source reads; a card written bigger would never show.
constexpr qint64 MaxContactFileSize = 128 * 1024 * 1024;

/**
 * Opens the regular file @p path for reading: non-blocking, so that a FIFO
 * returns at once, and asked whether it is a regular file on the open
 * descriptor, so that a file swapped between a check and the open cannot
 * slip through. -1, with @p error naming the file, for anything else or a
 * file larger than @p maxSize; @p size gets its size.
 */
int openRegularFile(const QString &path, qint64 maxSize, qint64 *size, QString *error);

/**
 * Held while an import looks at what is present and writes: imports of the
 * same cards at the same time, in any program, then take turns, and the
 * later one finds the cards the first wrote (also those without UID, which
 * only their content tells apart). The lock is on the contacts directory
 * itself, which the vCard source makes anyway, so it leaves no file, and
 * the system releases it when the process ends, however it ends.
 */
class ImportLock
{
public:
    enum Result { Acquired, Busy, Failed };
    ImportLock() = default;
    ImportLock(const ImportLock &) = delete;
    ImportLock &operator=(const ImportLock &) = delete;
    ~ImportLock();

    /// Takes the lock on @p directory (made, private, when missing); waits for it when @p wait.
    Result acquire(const QString &directory, bool wait, QString *error);
    void release();

private:
    int m_fd = -1;
};

/**
 * Writes new card files into one directory: the directory made once and
 * opened once, and each file created exclusively under its final name,
 * with no flush of its own: flush() flushes every file system written to
 * once, at the end. A card never shows half written: one of at most
 * SmallCardSize bytes is created, written with one write() (which the
 * kernel copies whole or not at all, also when the process is killed: at
 * worst an empty file is left, which is no contact) and closed; a larger one is written unnamed and then linked to its name,
 * where the file system can (else created, written and removed again on
 * any failure).
 */
class NewCardFiles
{
public:
    /// One page.
    static constexpr qsizetype SmallCardSize = 4096;

    explicit NewCardFiles(const QString &directory);
    NewCardFiles(const NewCardFiles &) = delete;
    NewCardFiles &operator=(const NewCardFiles &) = delete;
    ~NewCardFiles();

    QString directory() const { return m_directory; }
    /**
     * Writes @p data as the new file @p name. Its path on success; else
     * empty, with @p taken set when a file of that name exists (nothing
     * written) or @p error naming the file and the cause.
     */
    QString write(const QString &name, const QByteArray &data, bool *taken, QString *error);
    /// Notes a directory written to otherwise (a card replaced in place), so that flush() covers it.
    void noteWritten(const QString &directory);
    /// One flush of each file system written to; false, with @p error, when one failed.
    bool flush(QString *error);

private:
    bool open(QString *error);

    const QString m_directory;
    int m_dirFd = -1;
    bool m_tryUnnamed = true;
    bool m_wroteHere = false;
    QSet<QString> m_otherDirectories;
};
}

#endif
