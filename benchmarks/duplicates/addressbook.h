#ifndef SOREVAN_BENCH_ADDRESSBOOK_H
#define SOREVAN_BENCH_ADDRESSBOOK_H

#include <abstractcontact.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// A generated card: what a source would answer, and who it really is.
struct GeneratedCard
{
    QString name;
    QByteArray vcard; // holds only a structured name (N) when the card has one
    QStringList emails;
    QStringList phones;
    int human = -1; // the truth: cards of one human share this
    /// How this card differs from the human's first card ("" for that card; "initial", "typo", …).
    QString variant;
};

/**
 * Address books as people keep them: humans of seven cultures (German,
 * French, Polish, Vietnamese, Russian in Cyrillic, Japanese, American), in
 * families that share a family name, often a landline and sometimes a family
 * e-mail address, some fathers and sons of one name. About a fifth of the
 * humans have two or three cards, written differently: case, accents
 * dropped, "Last, First", a nickname, NFD, a transliteration, the number in
 * national or international form, an address in other case, details missing;
 * and the ways other hands write a name: an initial, a typo, the given name
 * alone, a second surname, "ue" for "ü", pinyin for Chinese characters, no
 * name at all. Many cards carry a birthday, some without the year, a few a
 * wrong one. The same seed gives the same book.
 */
QList<GeneratedCard> generateAddressBook(int cards, quint32 seed);

/**
 * A company directory, generated independently of generateAddressBook():
 * employees of many firms, each with a work address (first.last@firm),
 * a desk number behind the firm's switchboard, often a mobile, the firm's
 * info@ on many cards; a human appears in the HR export ("Last, First",
 * with the mobile), the phone's contacts ("First Last", a nickname, the
 * desk number) and the mail client (an initial, the work address). Some
 * move to another firm (a new address, the same mobile); common names
 * recur across firms.
 */
QList<GeneratedCard> generateCompanyDirectory(int cards, quint32 seed);

/// A contact answering from a card.
Sorevan::AbstractContact::Ptr contactOf(const GeneratedCard &card);

#endif
