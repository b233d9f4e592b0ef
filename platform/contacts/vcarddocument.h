#ifndef SOREVAN_VCARDDOCUMENT_H
#define SOREVAN_VCARDDOCUMENT_H

#include "addressee.h"
#include "lx6contacts_export.h"
#include "vcardconverter.h"
#include "vcardproperty.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedDataPointer>
#include <QStringList>

namespace VyContacts
{

class VCardDocumentPrivate;

/**
 * A card as its text stands, for changing one field without touching the
 * rest.
 *
 * Where VCardConverter reads a card into a record and writes the record
 * anew (in the writer's spelling: its folding, its parameter syntax, its
 * line ends), a document keeps every content line of the card as the bytes
 * it was read from: its folding, quoted-printable soft line breaks, the
 * base64 block of a 2.1 photo, its letter case and its line ends. Writing
 * an unchanged document gives back the text it was read from, byte for
 * byte, and after an edit only the lines of the changed properties are
 * written anew (by the writer, in the card's own version); every other line
 * keeps its bytes and its place.
 *
 * A document holds the first card of a text and keeps what stands before
 * and after it (further cards of the same file, say) as bytes.
 *
 * Field edits take the value in the form a person types it: the parts of a
 * structured value (N, ADR, ORG, GENDER) separated by ';', the items of a
 * list value (CATEGORIES, NICKNAME) by ','; everything else is plain text.
 * @p types narrow an edit to the lines carrying every one of those TYPE
 * values (compared without regard to case), and are written on new lines.
 *
 * A 2.1 card stays 2.1 unless an edit gives it a property that 2.1 has no
 * word for (NICKNAME, CATEGORIES, IMPP, KIND, ...): then the whole card is
 * converted to 3.0 (values decoded from quoted-printable and re-escaped,
 * parameters in 3.0 syntax), as it can be written in no other way. A 3.0 or
 * 4.0 card keeps its version.
 */
class LX6CONTACTS_EXPORT VCardDocument
{
public:
    VCardDocument();
    VCardDocument(const VCardDocument &other);
    VCardDocument &operator=(const VCardDocument &other);
    ~VCardDocument();

    /// The first card of @p text; a null document when the text holds none.
    static VCardDocument fromText(const QByteArray &text);
    /**
     * A new card of @p version holding @p properties in order, with a UID
     * (a random "urn:uuid:" one when @p properties have none) and REV @p now.
     */
    static VCardDocument create(const VCardProperty::List &properties, VCardConverter::Version version = VCardConverter::v3_0,
                                const QDateTime &now = QDateTime::currentDateTimeUtc());

    bool isNull() const;
    VCardConverter::Version version() const;
    /// The whole text: what stood before the card, the card, what stood after it.
    QByteArray toText() const;
    /// What stands after the card in the text it was read from (the further cards of a file).
    QByteArray remainder() const;
    /// The card as a record, read from the current text.
    Addressee addressee() const;

    /// The content lines between BEGIN and END, VERSION excluded.
    int count() const;
    /// The bytes of line @p index, its line ends (and folds) included.
    QByteArray lineText(int index) const;
    /// The property of line @p index; a null property for a line no property was read from.
    VCardProperty property(int index) const;
    /// The property name of line @p index, upper case, without its group.
    QByteArray name(int index) const;
    /// The lines of the property @p name, in order.
    QList<int> indexesOf(const QByteArray &name) const;
    /// True when line @p index was written by an edit.
    bool isChanged(int index) const;

    /// Replaces line @p index by @p property, written anew.
    void replaceProperty(int index, const VCardProperty &property);
    /// Inserts @p property as line @p index (count() appends it).
    void insertProperty(int index, const VCardProperty &property);
    void removeLine(int index);

    /**
     * Gives line @p index the value @p value, keeping its group and
     * parameters (but the transfer encoding, which is chosen anew).
     */
    void changeValue(int index, const QString &value);
    /**
     * Replaces the values of @p name (those with @p types, when given) by
     * @p values: the first of its lines takes the first value in place, the
     * further values follow it, and its other lines go. A field the card
     * lacks is added. An empty @p values removes the field.
     */
    void setField(const QByteArray &name, const QStringList &types, const QStringList &values);
    /// Adds a line @p name with @p value, after the last line of that name (or at the end).
    void addValue(const QByteArray &name, const QStringList &types, const QString &value);
    /**
     * Removes the lines of @p name (with @p types, when given); with a
     * @p value only those holding it (numbers compared by their digits,
     * e-mail addresses without regard to case). Returns how many went.
     */
    int removeValues(const QByteArray &name, const QStringList &types, const QString &value = QString());
    /// The lines of @p name with @p types holding @p value (compared as removeValues() does).
    QList<int> find(const QByteArray &name, const QStringList &types, const QString &value = QString()) const;

    /// Sets REV to @p now (UTC), in place of the card's REV line or as a new last line.
    void touchRevision(const QDateTime &now = QDateTime::currentDateTimeUtc());
    /// Converts a 2.1 card that an edit gave a property 2.1 cannot hold; see the class text.
    void convertWhereNeeded();

    /// A property @p name with @p value in the typed form described above, and TYPE @p types.
    static VCardProperty makeProperty(const QByteArray &name, const QStringList &types, const QString &value);
    /// True when vCard 2.1 defines the property @p name (X- properties count as defined).
    static bool existsIn21(const QByteArray &name);

private:
    QSharedDataPointer<VCardDocumentPrivate> d;
};

} // namespace VyContacts

#endif
