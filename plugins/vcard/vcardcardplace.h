#ifndef SOREVAN_VCARDCARDPLACE_H
#define SOREVAN_VCARDCARDPLACE_H

#include <cardresult.h>

#include <QByteArray>
#include <QString>

/**
 * The file a "vcard:/" URI names, found safely: below the real contacts
 * directory, walked down one directory at a time without following a link,
 * so that no link swapped in on the way leads a removal or write elsewhere.
 *
 * Only what the scan reads as a contact is a card's place: a path spelled as
 * the scan spells it (absolute, below the contacts directory, no empty, "."
 * or ".." segment, no hidden segment) and a contact file's name. A link to a
 * card of the tree is a contact too; one leading out of it is not ours.
 *
 * Every failure is a Sorevan::CardResult that names the file and the cause.
 */
class VCardCardPlace
{
public:
    VCardCardPlace() = default;
    VCardCardPlace(const VCardCardPlace &) = delete;
    VCardCardPlace &operator=(const VCardCardPlace &) = delete;
    ~VCardCardPlace();

    enum Purpose {
        /// The card exists and can be read.
        Existing,
        /// The card exists and may be removed: a writable file in a writable directory.
        Removable,
        /// The card's place, whose directories are made (privately) when missing; the file itself need not exist.
        NewFile,
    };

    /// Finds the place of @p uri for @p purpose; Done, or why not (NotThisSource for another scheme).
    Sorevan::CardResult find(const QString &uri, Purpose purpose);

    /// The card's bytes, read without following a link out of the tree and never blocking (a FIFO is refused).
    Sorevan::CardResult read() const;

    /// The path of the file, as its URI spells it.
    QString path() const { return m_path; }
    /// The directory holding the file, opened; owned by this object.
    int directory() const { return m_directory; }
    /// The file's name in directory().
    QByteArray name() const { return m_name; }
    /// Whether the file is a link (to a card of the tree).
    bool isLink() const { return m_link; }
    /// The link's target, real path; empty when it is no link.
    QByteArray linkTarget() const { return m_target; }

private:
    QString m_path;
    int m_directory = -1;
    QByteArray m_name;
    bool m_link = false;
    QByteArray m_target;
};

#endif
