#ifndef SOREVAN_BENCH_VCARDCORPUS_H
#define SOREVAN_BENCH_VCARDCORPUS_H

#include <QByteArray>
#include <QString>

/**
 * A deterministic mix of vCards as phones, webmail exports and address-book
 * programs write them, for benchmarks: versions 2.1, 3.0 and 4.0 in turn,
 * folded lines, quoted-printable values with soft line breaks, non-ASCII
 * names, groups and X- properties, and (when asked for) an inline photo in
 * every tenth card. The same index always gives the same bytes.
 */
namespace VCardCorpus
{

/// Card number @p index (one BEGIN:VCARD ... END:VCARD).
QByteArray card(int index, bool withPhotos = true);

/// Cards 0 .. @p count - 1 concatenated.
QByteArray corpus(int count, bool withPhotos = true);

/**
 * Writes cards 0 .. @p count - 1 into @p directory (created when missing)
 * as "contact-00000.vcf", "contact-00001.vcf", ...; returns the number of
 * files written.
 */
int writeFiles(const QString &directory, int count, bool withPhotos = true);

/**
 * Card number @p index of a generated address book: the corpus's card
 * without its own photo, and in every tenth card a phone's photo (106 x 106
 * pixels, about 5 KB of base64) in the form its version's writers use.
 */
QByteArray bookCard(int index);

/**
 * Writes book cards 0 .. @p files - 1 below @p contactsDir, one card a file,
 * spread over subdirectories "book00", "book01", ... of at most 10,000
 * files, as address books are.
 */
void writeBook(const QString &contactsDir, int files);

} // namespace VCardCorpus

#endif
