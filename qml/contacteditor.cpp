/*
 * Edits one contact card as list rows for repeated values, a few single values and a photo. load()
 * fills this state from the card's text, the setters change it, and save() turns the differences
 * into card changes applied to the text that was loaded. The write is made against that text; if
 * the stored card has changed since, both versions are kept until the conflict is settled or left.
 * A new contact has no URI until a source reports a card with its text. The texts before and after
 * the last save serve undoSave().
 */
#include "contacteditor.h"

#include "personpicture.h"

#include <abstractcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <basepersonsdatasourcev3.h>
#include <cardchange.h>
#include <cardeditor.h>
#include <contactdetails.h>
#include <contactmonitor.h>
#include <persondata.h>
#include <personpluginmanager.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QVariantMap>

using Sorevan::AbstractContact;
using Sorevan::CardChange;
using Sorevan::CardEditor;
using Sorevan::ContactDetails;
using Sorevan::ContactField;

namespace
{
// The values the editor lists; the others of the card stay as they are.
const QStringList listedFields {QStringLiteral("TEL"), QStringLiteral("EMAIL"), QStringLiteral("ADR"), QStringLiteral("URL"),
                                QStringLiteral("IMPP")};

// save() reads the two flags together: a changed row from the card becomes a removal of its
// original plus an addition, a changed new row an addition alone, and an unchanged row is left
// out.
struct EditRow
{
    QString field;
    QStringList types;
    // The parts of an address (seven), the one value otherwise.
    QStringList parts;
    // As the card had it, to find its line again; empty for a new value.
    QString original;
    bool fromCard = false;
    bool changed = false;
};

// The original stays as loaded while the value follows the form, so that save() can skip a field
// that was edited and then put back.
struct Single
{
    QString original;
    QString value;
};

bool isAddress(const QString &field)
{
    return field == QLatin1String("ADR");
}

// The value as a card edit writes it: an address's parts separated by ';'.
QString editValue(const EditRow &row)
{
    // Empty parts keep their separators, since a part is known by its position: an address with
    // only its third part filled reads ";;1 Main St;;;;".
    return isAddress(row.field) ? row.parts.join(QLatin1Char(';')) : row.parts.value(0);
}

QString shownValue(const EditRow &row)
{
    if (!isAddress(row.field)) {
        return row.parts.value(0);
    }
    // Blank parts are dropped here, as this text is for reading only: "", "", "1 Main St", "Oslo",
    // "", "0150", "" is shown as "1 Main St, Oslo, 0150".
    QStringList parts;
    for (const QString &part : row.parts) {
        if (!part.trimmed().isEmpty()) {
            parts << part.trimmed();
        }
    }
    return parts.join(QStringLiteral(", "));
}

bool isEmpty(const EditRow &row)
{
    // Judged by the shown text rather than by editValue(), which for an address with seven blank
    // parts is still ";;;;;;" and would pass for a value.
    return shownValue(row).trimmed().isEmpty();
}

QString labelOf(const QString &field)
{
    if (field == QLatin1String("TEL"))
        return ContactEditor::tr("Phone");
    if (field == QLatin1String("EMAIL"))
        return ContactEditor::tr("E-mail");
    if (field == QLatin1String("ADR"))
        return ContactEditor::tr("Address");
    if (field == QLatin1String("URL"))
        return ContactEditor::tr("Web site");
    if (field == QLatin1String("IMPP"))
        return ContactEditor::tr("Chat");
    return field;
}

// A card edit writes every value as text, which would escape the ';' and
// ',' of a data: URI: the photo goes in as this marker, and its line is then
// replaced by the picture in the card's own form.
const QString photoMarker = QStringLiteral("sorevan-photo-pending");

QByteArray withPhoto(const QByteArray &card, const QString &base64)
{
    // Without a marker the card comes back untouched. This covers a save that sets no photo, and
    // also an empty card from changes that failed, which the caller can then still recognize as
    // empty.
    const int marker = card.indexOf(photoMarker.toLatin1());
    if (marker < 0) {
        return card;
    }
    // Widens the marker to its whole line. On the first line lastIndexOf() gives -1 and start
    // becomes 0; on a last line without a line end, end becomes 0 and the cut below runs to the
    // card's end.
    const int start = card.lastIndexOf('\n', marker) + 1;
    const int end = card.indexOf('\n', marker) + 1;
    // Folded at 75 octets, continuation lines beginning with a blank.
    const QByteArray line = "PHOTO;ENCODING=b;TYPE=JPEG:" + base64.toLatin1();
    QByteArray folded;
    // The blank counts towards the 75 octets, so continuation lines take 74 characters of the
    // content: 200 characters are cut at 0, 75 and 149 into pieces of 75, 74 and 51.
    for (int at = 0; at < line.size(); at += at == 0 ? 75 : 74) {
        if (at > 0) {
            folded += ' ';
        }
        folded += line.mid(at, at == 0 ? 75 : 74) + "\r\n";
    }
    return card.left(start) + folded + card.mid(end > 0 ? end : card.size());
}

// The contact as its source holds it now: the monitor's newest object, whose
// conditional write compares against what the source last read.
AbstractContact::Ptr heldContact(const QString &uri)
{
    // Null when no source serves the URI's scheme or when its monitor does not list the contact,
    // so callers keep a contact of their own to fall back on.
    Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QUrl(uri).scheme());
    return source ? source->allContactsMonitor()->contacts().value(uri) : AbstractContact::Ptr();
}

// The card's bytes as its storage holds them now, which may be newer than
// what the source's monitor has reported; empty when it is gone.
enum CurrentFrom { CardsOrMonitor, CardsOnly };

QByteArray currentText(const QString &uri, const AbstractContact::Ptr &known, CurrentFrom from = CardsOrMonitor)
{
    auto *cards = dynamic_cast<Sorevan::BasePersonsDataSourceV3 *>(Sorevan::PersonPluginManager::dataSource(QUrl(uri).scheme()));
    if (cards) {
        // For a source that can read its cards, this answer is final: a failed read gives empty
        // text and does not fall back to the monitor's copy, which may be older.
        const Sorevan::CardResult read = cards->readCard(uri);
        return read.isOk() ? read.cardText() : QByteArray();
    }
    // Asking for the monitor may start a whole scan when nobody holds it: only after a refusal.
    if (from == CardsOnly) {
        return QByteArray();
    }
    const AbstractContact::Ptr held = heldContact(uri);
    return CardEditor::cardText(held ? held : known);
}

QString typeWord(const QString &type)
{
    // Types are compared without regard to case. An empty result means that the type is not worth
    // showing, and versionRows() leaves it out; a type without a translation is shown in lower
    // case.
    const QString lower = type.toLower();
    if (lower == QLatin1String("cell"))
        return ContactEditor::tr("Mobile");
    if (lower == QLatin1String("home"))
        return ContactEditor::tr("Home");
    if (lower == QLatin1String("work"))
        return ContactEditor::tr("Work");
    if (lower == QLatin1String("fax"))
        return ContactEditor::tr("Fax");
    // Said by the field's own label already.
    if (lower == QLatin1String("voice") || lower == QLatin1String("internet") || lower == QLatin1String("pref"))
        return QString();
    return lower;
}

struct VersionRow
{
    QString label;
    QString value;
    // What tells two rows apart: the value shown, or the picture's bytes.
    QString key;
};

// A card as a person reads it, one row per value, in the order the form shows them.
QList<VersionRow> versionRows(const QByteArray &card)
{
    QList<VersionRow> rows;
    const ContactDetails details = ContactDetails::fromCard(card);
    // Blank values make no row. The label is part of the key, so the same number listed as "Phone
    // (Home)" in one version and "Phone (Work)" in the other counts as a difference.
    const auto add = [&rows](const QString &label, const QString &value, const QString &key = QString()) {
        if (!value.trimmed().isEmpty()) {
            rows << VersionRow {label, value, label + QLatin1Char('\n') + (key.isEmpty() ? value : key)};
        }
    };
    add(ContactEditor::tr("Name"), details.formattedName());
    // By kind, so that the two versions read in the same order beside each other.
    QList<ContactField> listed;
    for (const QString &name : listedFields) {
        listed << details.fields(name);
    }
    for (const ContactField &field : std::as_const(listed)) {
        QStringList words;
        for (const QString &type : field.types()) {
            const QString word = typeWord(type);
            // A type repeated in another spelling, such as "work" and "WORK", gives the same word
            // and is named once.
            if (!word.isEmpty() && !words.contains(word)) {
                words << word;
            }
        }
        const QString label = words.isEmpty() ? labelOf(field.name())
                                              : ContactEditor::tr("%1 (%2)").arg(labelOf(field.name()), words.join(QStringLiteral(", ")));
        QString value = field.value();
        if (isAddress(field.name())) {
            QStringList parts;
            for (const QString &part : field.parts()) {
                if (!part.trimmed().isEmpty()) {
                    parts << part.trimmed();
                }
            }
            value = parts.join(QStringLiteral(", "));
        }
        add(label, value);
    }
    add(ContactEditor::tr("Birthday"), details.birthday().value());
    add(ContactEditor::tr("Organization"), details.organization().join(QStringLiteral(", ")));
    add(ContactEditor::tr("Title"), details.title());
    add(ContactEditor::tr("Note"), details.note());
    add(ContactEditor::tr("Categories"), details.categories().join(QStringLiteral(", ")));
    add(ContactEditor::tr("Nickname"), details.nicknames().join(QStringLiteral(", ")));
    const ContactField photo = details.field(QStringLiteral("PHOTO"));
    if (!photo.isNull()) {
        add(ContactEditor::tr("Photo"), ContactEditor::tr("A picture"), QString::number(qHash(photo.value())));
    }
    return rows;
}

QVariantList shownRows(const QList<VersionRow> &rows, const QList<VersionRow> &other)
{
    // Rows are matched by key and not by position, so a value added at the top of one version does
    // not mark the rows below it as different.
    QSet<QString> keys;
    for (const VersionRow &row : other) {
        keys.insert(row.key);
    }
    QVariantList shown;
    for (const VersionRow &row : rows) {
        shown << QVariantMap {{QStringLiteral("label"), row.label},
                              {QStringLiteral("value"), row.value},
                              {QStringLiteral("differs"), !keys.contains(row.key)}};
    }
    return shown;
}

// "Ada King Lovelace" as N: the last word the family name, the rest given names.
QString structuredName(const QString &formatted)
{
    QStringList words = formatted.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QString();
    }
    const QString family = words.takeLast();
    // The five parts of N are always written out: "Ada King Lovelace" becomes "Lovelace;Ada
    // King;;;", and the single word "Ada" becomes the family name in "Ada;;;;".
    return family + QLatin1Char(';') + words.join(QLatin1Char(' ')) + QStringLiteral(";;;");
}
}

class ContactEditorPrivate
{
public:
    // Empty stands for a new contact; isNew() tests nothing else.
    QString contactUri;
    QString personUri;
    // Null for a new contact, and also when no source or monitor is found for the URI.
    AbstractContact::Ptr contact;
    QSharedPointer<Sorevan::ContactMonitor> monitor;
    // The card's text that the form was filled from. save() applies its changes to it and also
    // passes it as the text the source is expected to hold, so it must not change between load()
    // and save().
    QByteArray original;
    // Whether the loaded card has an N field, which save() then keeps in step with the name.
    bool hadStructuredName = false;
    QList<EditRow> rows;
    // Rows deleted in the form that the card still holds; save() turns each into a removal by its
    // original value.
    QList<EditRow> removed;
    QHash<QString, Single> singles;
    // Base64 of the new JPEG. It has a meaning only together with photoChanged: changed and empty
    // means that the photo is to be removed, while unchanged leaves the card's own photo alone.
    QString photo;
    bool photoChanged = false;
    bool hadPhoto = false;
    bool modified = false;
    QString lastError;
    // The last save: the card before and after it, to undo it.
    QByteArray beforeSave;
    // Doubles as the mark that a save can be undone: canUndoSave() and undoSave() take an empty
    // text to mean there is none.
    QByteArray afterSave;
    bool createdLast = false;
    // A new contact's card, until its source reports the contact.
    QByteArray pendingCard;
    // Holds the sources' monitors alive while a new contact waits to be reported; released once
    // its URI is known.
    QList<QSharedPointer<Sorevan::AllContactsMonitor>> watched;
    // A refused save: the card as it is now, and the user's version of it.
    bool inConflict = false;
    // Both are whole card texts. The user's version already has the edits applied, so keepMine()
    // can write it as it stands.
    QByteArray theirs;
    QByteArray mine;
};

ContactEditor::ContactEditor(QObject *parent)
    : QAbstractListModel(parent)
    , d(new ContactEditorPrivate)
{
    // With no URI set yet, this gives the blank form of a new contact: no rows and five empty
    // single values.
    load();
}

ContactEditor::~ContactEditor() = default;

int ContactEditor::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->rows.size());
}

QVariant ContactEditor::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const EditRow &row = d->rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ValueRole:
        return shownValue(row);
    case FieldRole:
        return row.field;
    case LabelRole:
        return labelOf(row.field);
    case TypesRole:
        return row.types;
    case PartsRole:
        return row.parts;
    }
    return QVariant();
}

QHash<int, QByteArray> ContactEditor::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles.insert(FieldRole, QByteArrayLiteral("field"));
    roles.insert(LabelRole, QByteArrayLiteral("label"));
    roles.insert(TypesRole, QByteArrayLiteral("types"));
    roles.insert(ValueRole, QByteArrayLiteral("value"));
    roles.insert(PartsRole, QByteArrayLiteral("parts"));
    return roles;
}

QString ContactEditor::contactUri() const
{
    return d->contactUri;
}

void ContactEditor::setContactUri(const QString &uri)
{
    if (uri == d->contactUri) {
        return;
    }
    d->contactUri = uri;
    // The two versions of a conflict belong to the contact being left, so they go before the new
    // card is loaded. The signal comes last, so that its listeners find the new values in place.
    leaveConflict();
    load();
    Q_EMIT contactUriChanged();
}

QString ContactEditor::personUri() const
{
    return d->personUri;
}

void ContactEditor::setPersonUri(const QString &uri)
{
    if (uri == d->personUri) {
        return;
    }
    d->personUri = uri;
    // The person's first card that can be edited.
    QString contact;
    if (!uri.isEmpty()) {
        const Sorevan::PersonData person(uri);
        for (const QString &contactUri : person.contactUris()) {
            Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QUrl(contactUri).scheme());
            const auto monitor = source ? source->contactMonitor(contactUri) : nullptr;
            if (monitor && CardEditor::canEdit(monitor->contact())) {
                contact = contactUri;
                break;
            }
        }
    }
    Q_EMIT personUriChanged();
    // Said before the contact is set, and still standing afterwards, because load() does not touch
    // the last error.
    if (contact.isEmpty() && !uri.isEmpty()) {
        setLastError(tr("This person has no card that can be edited."));
    }
    // When no editable card was found this sets an empty URI, which puts the editor in the state
    // of a new contact.
    setContactUri(contact);
}

bool ContactEditor::isNew() const
{
    return d->contactUri.isEmpty();
}

bool ContactEditor::canEdit() const
{
    return isNew() || CardEditor::canEdit(d->contact);
}

bool ContactEditor::isModified() const
{
    return d->modified;
}

bool ContactEditor::canUndoSave() const
{
    return !d->afterSave.isEmpty();
}

QString ContactEditor::lastError() const
{
    return d->lastError;
}

QString ContactEditor::location() const
{
    return CardEditor::cardLocation(d->contact);
}

QString ContactEditor::single(const QString &field) const
{
    return d->singles.value(field).value;
}

void ContactEditor::setSingle(const QString &field, const QString &value)
{
    Single &single = d->singles[field];
    // Setting the same value again must not mark the card as modified or send a signal, as happens
    // when a form writes back what it has just been given.
    if (single.value == value) {
        return;
    }
    single.value = value;
    setModified(true);
    Q_EMIT valuesChanged();
}

QString ContactEditor::name() const
{
    return single(QStringLiteral("FN"));
}

void ContactEditor::setName(const QString &name)
{
    setSingle(QStringLiteral("FN"), name);
}

QString ContactEditor::birthday() const
{
    return single(QStringLiteral("BDAY"));
}

void ContactEditor::setBirthday(const QString &birthday)
{
    setSingle(QStringLiteral("BDAY"), birthday);
}

QString ContactEditor::note() const
{
    return single(QStringLiteral("NOTE"));
}

void ContactEditor::setNote(const QString &note)
{
    setSingle(QStringLiteral("NOTE"), note);
}

QString ContactEditor::organization() const
{
    return single(QStringLiteral("ORG"));
}

void ContactEditor::setOrganization(const QString &organization)
{
    setSingle(QStringLiteral("ORG"), organization);
}

QString ContactEditor::title() const
{
    return single(QStringLiteral("TITLE"));
}

void ContactEditor::setTitle(const QString &title)
{
    setSingle(QStringLiteral("TITLE"), title);
}

bool ContactEditor::hasPhoto() const
{
    // Once the photo has been touched, only the pending one counts, so the form shows a removal or
    // a new picture before it is saved.
    return d->photoChanged ? !d->photo.isEmpty() : d->hadPhoto;
}

void ContactEditor::setValue(int row, const QString &value)
{
    // Addresses are refused here, because replacing the list of parts by one value would lose
    // their positions; they are edited through setPart().
    if (row < 0 || row >= d->rows.size() || isAddress(d->rows.at(row).field) || d->rows.at(row).parts.value(0) == value) {
        return;
    }
    d->rows[row].parts = QStringList {value};
    d->rows[row].changed = true;
    const QModelIndex changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed, {ValueRole, PartsRole, Qt::DisplayRole});
    setModified(true);
}

void ContactEditor::setPart(int row, int part, const QString &value)
{
    if (row < 0 || row >= d->rows.size() || !isAddress(d->rows.at(row).field) || part < 0 || part > 6) {
        return;
    }
    EditRow &edited = d->rows[row];
    // Makes sure that the index used below exists; part has been checked to lie between 0 and 6.
    while (edited.parts.size() < 7) {
        edited.parts << QString();
    }
    // A ';' would move the parts after it.
    QString clean = value;
    // editValue() joins the parts with ';', so "Flat 2; Rear" is kept as "Flat 2, Rear". The
    // comparison after this uses the cleaned text, so that entering the same text again changes
    // nothing.
    clean.replace(QLatin1Char(';'), QLatin1Char(','));
    if (edited.parts.at(part) == clean) {
        return;
    }
    edited.parts[part] = clean;
    edited.changed = true;
    const QModelIndex changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed, {ValueRole, PartsRole, Qt::DisplayRole});
    setModified(true);
}

int ContactEditor::addValue(const QString &field, const QString &value, const QStringList &types)
{
    // Fields are compared in upper case from here on, so "tel" is stored as "TEL" and finds its
    // label.
    const QString name = field.toUpper();
    if (!CardChange::isEditableField(name)) {
        setLastError(tr("\"%1\" is no field a card can hold.").arg(field));
        return -1;
    }
    EditRow row;
    row.field = name;
    row.types = types;
    row.parts = isAddress(name) ? QStringList(7, QString()) : QStringList {value};
    // An address given as one text goes into the third part, which vCard defines as the street;
    // the other six stay empty.
    if (isAddress(name) && !value.isEmpty()) {
        row.parts[2] = value;
    }
    // Marked as changed from the start, as save() passes over unchanged rows. A row that is still
    // blank by then adds nothing to the card.
    row.changed = true;
    const int at = int(d->rows.size());
    beginInsertRows(QModelIndex(), at, at);
    d->rows << row;
    endInsertRows();
    setModified(true);
    return at;
}

void ContactEditor::removeValue(int row)
{
    if (row < 0 || row >= d->rows.size()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    const EditRow gone = d->rows.takeAt(row);
    endRemoveRows();
    // A row added in the form and removed again has no line in the card, so there is nothing for
    // save() to remove.
    if (gone.fromCard) {
        d->removed << gone;
    }
    setModified(true);
}

bool ContactEditor::setPhoto(const QUrl &fileUrl)
{
    // A bare path without a scheme is not a local file to QUrl, so its text is used as the path.
    const QString path = fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.toString();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A photo for an avatar: no need to keep a camera's full size in the card.
    const QSize size = reader.size();
    // Scaling while reading avoids holding the full picture: 4000 x 3000 is read as 512 x 384. A
    // picture whose size the reader cannot tell in advance is read whole.
    if (size.isValid() && (size.width() > 512 || size.height() > 512)) {
        reader.setScaledSize(size.scaled(512, 512, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        setLastError(tr("%1 is no picture that can be read: %2").arg(path, reader.errorString()));
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 90)) {
        setLastError(tr("The picture of %1 could not be converted.").arg(path));
        return false;
    }
    // Kept aside until save(), with the state left untouched on the failures above, so an
    // unreadable file does not cost the user a photo chosen earlier.
    d->photo = QString::fromLatin1(bytes.toBase64());
    d->photoChanged = true;
    setLastError(QString());
    setModified(true);
    Q_EMIT valuesChanged();
    return true;
}

void ContactEditor::removePhoto()
{
    if (!hasPhoto()) {
        return;
    }
    d->photo.clear();
    // An empty photo together with this flag is what save() takes as the order to remove the
    // card's picture.
    d->photoChanged = true;
    setModified(true);
    Q_EMIT valuesChanged();
}

bool ContactEditor::save()
{
    QList<CardChange> changes;
    const QString formatted = name().trimmed();
    // Trimmed values are compared with the loaded ones, so blanks typed around an unchanged name
    // write nothing. A field that was emptied is removed, but only where the card had it.
    for (auto it = d->singles.constBegin(); it != d->singles.constEnd(); ++it) {
        const QString value = it->value.trimmed();
        if (value == it->original) {
            continue;
        }
        if (value.isEmpty()) {
            if (!it->original.isEmpty() && !isNew()) {
                changes << CardChange::remove(it.key());
            }
        } else {
            changes << CardChange::set(it.key(), value);
        }
    }
    // A cleared name may have queued a removal of FN by now; the list is local, so returning here
    // drops it and leaves the form as it was.
    if (formatted.isEmpty()) {
        setLastError(tr("A contact needs a name."));
        return false;
    }
    // N follows a changed name so that the two do not contradict each other. A new contact gets
    // one as well, but an existing card without N is not given one for a change of name.
    if (formatted != d->singles.value(QStringLiteral("FN")).original && (isNew() || d->hadStructuredName)) {
        changes << CardChange::set(QStringLiteral("N"), structuredName(formatted));
    }
    for (const EditRow &row : std::as_const(d->removed)) {
        changes << CardChange::remove(row.field, row.original);
    }
    for (const EditRow &row : std::as_const(d->rows)) {
        if (!row.changed) {
            continue;
        }
        // A change is written as removal and addition: a TEL edited from 123 to 456 removes the
        // line with 123 and adds 456 with the row's types. A row that was blanked is only removed.
        if (row.fromCard) {
            changes << CardChange::remove(row.field, row.original);
        }
        if (!isEmpty(row)) {
            changes << CardChange::add(row.field, editValue(row), row.types);
        }
    }
    if (d->photoChanged) {
        if (d->photo.isEmpty()) {
            // A photo chosen and dropped again on a card that had none needs no change.
            if (d->hadPhoto) {
                changes << CardChange::remove(QStringLiteral("PHOTO"));
            }
        } else {
            changes << CardChange::set(QStringLiteral("PHOTO"), photoMarker);
        }
    }

    QString error;
    if (isNew()) {
        // Changes that could not be made into a card give an empty text, which withPhoto() passes
        // through, so one check is enough for both calls.
        const QByteArray card = withPhoto(CardEditor::newCard(changes, &error), d->photo);
        if (card.isEmpty()) {
            setLastError(error);
            return false;
        }
        if (!Sorevan::PersonPluginManager::addContact({{AbstractContact::VCardProperty, card}})) {
            setLastError(tr("No address book took the new contact."));
            return false;
        }
        d->pendingCard = card;
        d->createdLast = true;
        d->beforeSave.clear();
        // Makes the addition undoable. With createdLast set, undoSave() deletes the contact and
        // does not need an earlier text, so beforeSave is left empty.
        d->afterSave = card;
        // Its URI comes when its source reports it.
        for (Sorevan::BasePersonsDataSource *source : Sorevan::PersonPluginManager::dataSourcePlugins()) {
            const auto monitor = source->allContactsMonitor();
            d->watched << monitor;
            connect(monitor.data(), &Sorevan::AllContactsMonitor::contactAdded, this,
                    [this](const QString &uri, const AbstractContact::Ptr &contact) {
                        // The new contact is recognized by its whole text, as no URI is known yet.
                        // The first match clears pendingCard, so that reports from the other
                        // monitors, and later ones over these connections, return here.
                        if (d->pendingCard.isEmpty() || CardEditor::cardText(contact) != d->pendingCard) {
                            return;
                        }
                        d->pendingCard.clear();
                        d->watched.clear();
                        d->contactUri = uri;
                        load();
                        Q_EMIT contactUriChanged();
                    });
        }
        setLastError(QString());
        setModified(false);
        Q_EMIT savedChanged();
        Q_EMIT saved(tr("Added %1").arg(formatted));
        return true;
    }

    if (!CardEditor::canEdit(d->contact)) {
        setLastError(tr("This contact cannot be edited."));
        return false;
    }
    // Edits can cancel out, for instance a title changed and put back, or an added row left blank.
    // That counts as saved without a write, and the record for undoing an earlier save stays.
    if (changes.isEmpty()) {
        setLastError(QString());
        setModified(false);
        return true;
    }
    // From the card as the editor read it: a card another program changed
    // since is refused by the source, not overwritten.
    const QByteArray after = withPhoto(CardEditor::applyChanges(d->original, changes, &error), d->photo);
    // An empty text means that the changes could not be applied, and then no write is tried. On
    // either failure load() is not called, so the user's edits stay in the form.
    if (after.isEmpty() || !CardEditor::replaceCard(d->contact, d->original, after, &error)) {
        setLastError(error.isEmpty() ? tr("%1 could not be written.").arg(location()) : error);
        if (!after.isEmpty()) {
            enterConflictIfChanged(d->original, after);
        }
        return false;
    }
    // Taken before load(), which clears the original text and reads it anew.
    d->beforeSave = d->original;
    // Read back from the contact, because undoSave() passes it as the text the source is expected
    // to hold.
    d->afterSave = CardEditor::cardText(d->contact);
    d->createdLast = false;
    setLastError(QString());
    load();
    Q_EMIT savedChanged();
    Q_EMIT saved(tr("Saved %1").arg(formatted));
    return true;
}

bool ContactEditor::undoSave()
{
    if (d->afterSave.isEmpty()) {
        setLastError(tr("There is no save to undo."));
        return false;
    }
    if (d->createdLast) {
        // Until a source has reported the new contact there is no URI to delete it by. The undo
        // then fails but stays available, since afterSave is cleared only after success.
        if (d->contactUri.isEmpty() || !Sorevan::PersonPluginManager::deleteContact(d->contactUri)) {
            setLastError(tr("The new contact could not be removed."));
            return false;
        }
        d->afterSave.clear();
        d->contactUri.clear();
        load();
        Q_EMIT contactUriChanged();
        Q_EMIT savedChanged();
        return true;
    }
    QString error;
    // Goes back only while the card is still as the save left it, so that a change made since by
    // another program is not undone along with it.
    if (!CardEditor::replaceCard(d->contact, d->afterSave, d->beforeSave, &error)) {
        setLastError(error);
        return false;
    }
    // One step only: with this text gone, a second undo is refused, and the undo itself cannot be
    // undone.
    d->afterSave.clear();
    setLastError(QString());
    load();
    Q_EMIT savedChanged();
    return true;
}

void ContactEditor::reload()
{
    leaveConflict();
    load();
}

bool ContactEditor::inConflict() const
{
    return d->inConflict;
}

QVariantList ContactEditor::theirVersion() const
{
    // Each side is marked against the other: a value found only here differs in this list, while
    // one missing here is marked in myVersion().
    return d->inConflict ? shownRows(versionRows(d->theirs), versionRows(d->mine)) : QVariantList();
}

QVariantList ContactEditor::myVersion() const
{
    return d->inConflict ? shownRows(versionRows(d->mine), versionRows(d->theirs)) : QVariantList();
}

bool ContactEditor::enterConflictIfChanged(const QByteArray &expected, const QByteArray &mine)
{
    // Read anew from the source, as the monitor may not have reported the change that made the
    // write fail.
    const QByteArray now = currentText(d->contactUri, d->contact);
    // Gone, or unchanged (the write failed for another cause): no version to choose.
    if (now.isEmpty() || now == expected) {
        return false;
    }
    // Reached from keepMine() as well, where a conflict is already open: the newer stored card
    // then replaces the version shown before.
    d->theirs = now;
    d->mine = mine;
    d->inConflict = true;
    Q_EMIT conflictChanged();
    return true;
}

void ContactEditor::leaveConflict()
{
    if (!d->inConflict) {
        return;
    }
    d->inConflict = false;
    d->theirs.clear();
    d->mine.clear();
    Q_EMIT conflictChanged();
}

void ContactEditor::keepTheirs()
{
    if (!d->inConflict) {
        return;
    }
    // Copied first, because leaveConflict() clears the stored version that load() needs. The
    // user's edits are dropped with the reload.
    const QByteArray theirs = d->theirs;
    leaveConflict();
    setLastError(QString());
    load(theirs);
}

bool ContactEditor::keepMine()
{
    if (!d->inConflict) {
        setLastError(tr("There is no conflict to resolve."));
        return false;
    }
    const QByteArray theirs = d->theirs;
    const QByteArray mine = d->mine;
    const AbstractContact::Ptr held = heldContact(d->contactUri);
    // The monitor's newest object is preferred, since the one taken at load time may still hold
    // the card from before the other program's change.
    const AbstractContact::Ptr contact = held ? held : d->contact;
    QString error;
    // Written only while the card is still the version shown as theirs.
    if (!CardEditor::replaceCard(contact, theirs, mine, &error)) {
        setLastError(error.isEmpty() ? tr("%1 could not be written.").arg(location()) : error);
        // If the card has changed once more, the user is shown that newer version; otherwise the
        // conflict stays open with the versions it had.
        enterConflictIfChanged(theirs, mine);
        return false;
    }
    const QByteArray written = CardEditor::cardText(contact);
    leaveConflict();
    // Undoing this save brings back the version it replaced, which is the other program's card and
    // not the one first loaded into the form.
    d->beforeSave = theirs;
    d->afterSave = written;
    d->createdLast = false;
    setLastError(QString());
    load(written);
    Q_EMIT savedChanged();
    Q_EMIT saved(tr("Saved %1").arg(name()));
    return true;
}

void ContactEditor::load(const QByteArray &knownText)
{
    // The rows are replaced as a whole, so views are told of a reset, and it must enclose the
    // clearing as well as the filling of the list.
    beginResetModel();
    d->rows.clear();
    d->removed.clear();
    d->singles.clear();
    d->photo.clear();
    d->photoChanged = false;
    d->hadPhoto = false;
    d->hadStructuredName = false;
    d->contact.reset();
    d->monitor.reset();
    d->original.clear();
    // Gives each single field an entry even for a new contact, so that save() meets them all when
    // it goes through the map.
    for (const QString &field :
         {QStringLiteral("FN"), QStringLiteral("BDAY"), QStringLiteral("NOTE"), QStringLiteral("ORG"), QStringLiteral("TITLE")}) {
        d->singles.insert(field, Single());
    }
    if (!d->contactUri.isEmpty()) {
        Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QUrl(d->contactUri).scheme());
        d->monitor = source ? source->contactMonitor(d->contactUri) : nullptr;
        d->contact = d->monitor ? d->monitor->contact() : AbstractContact::Ptr();
        if (!knownText.isEmpty()) {
            // Newer than the monitor may have reported yet: edits start from it.
            if (const AbstractContact::Ptr held = heldContact(d->contactUri)) {
                d->contact = held;
            }
            d->original = knownText;
        } else {
            // What is stored now, though the source may not have reported a
            // change yet: an edit from an older text would only be refused.
            d->original = currentText(d->contactUri, d->contact, CardsOnly);
            // Reached when the source cannot read cards directly or the read failed; the text of
            // the contact just taken from the monitor is used then.
            if (d->original.isEmpty()) {
                d->original = CardEditor::cardText(d->contact);
            }
        }
        const ContactDetails details = ContactDetails::fromCard(d->original, d->contactUri);
        const auto put = [this](const QString &field, const QString &value) {
            // Both halves start equal, which is what makes the field count as unedited.
            d->singles[field] = Single {value, value};
        };
        put(QStringLiteral("FN"), details.formattedName());
        put(QStringLiteral("BDAY"), details.birthday().value());
        put(QStringLiteral("NOTE"), details.note());
        // The organization's units are edited as one text: "Acme" and "Sales" appear as
        // "Acme;Sales".
        put(QStringLiteral("ORG"), details.organization().join(QLatin1Char(';')));
        put(QStringLiteral("TITLE"), details.title());
        d->hadStructuredName = !details.field(QStringLiteral("N")).isNull();
        // Asked of the contact and not of the card text, so it is false when no contact could be
        // had.
        d->hadPhoto = d->contact && PersonPicture::isPresent(d->contact->customProperty(AbstractContact::PictureProperty));
        for (const ContactField &field : details.fields()) {
            if (!listedFields.contains(field.name())) {
                continue;
            }
            EditRow row;
            row.field = field.name();
            row.types = field.types();
            row.parts = isAddress(row.field) ? field.parts() : QStringList {field.value()};
            // Brings a shorter address up to seven parts, so that the form finds an entry for each
            // of them, and does so before original is taken from the row.
            while (isAddress(row.field) && row.parts.size() < 7) {
                row.parts << QString();
            }
            row.original = editValue(row);
            row.fromCard = true;
            d->rows << row;
        }
    }
    endResetModel();
    setModified(false);
    // Sent even when nothing differs, because the single values and the photo lie outside the list
    // model and its reset does not announce them.
    Q_EMIT valuesChanged();
}

void ContactEditor::setModified(bool modified)
{
    // The setters call this on every edit; the signal goes out only when the state really turns.
    if (modified == d->modified) {
        return;
    }
    d->modified = modified;
    Q_EMIT modifiedChanged();
}

void ContactEditor::setLastError(const QString &error)
{
    // A repeated failure with the same words sends no second signal, while an empty text clears
    // the message after a success.
    if (error == d->lastError) {
        return;
    }
    d->lastError = error;
    Q_EMIT lastErrorChanged();
}
