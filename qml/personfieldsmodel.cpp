/*
 * Turns one person's contact details into list rows for a details page, one row per contact field,
 * grouped into sections and carrying the plugin actions that fit the field's value. Setting the
 * person's URI creates a PersonData child, and each data change it reports leads to rebuild(),
 * which replaces the details, the rows and the actions together. Everything else reads that shared
 * state: data() and the plain getters present it, while the calls that take a row number check it
 * and then trigger, copy or open something. Row numbers and action positions therefore hold only
 * until the next rebuild.
 */
#include "personfieldsmodel.h"

#include <personactions.h>
#include <persondata.h>

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

using Sorevan::ContactDetails;
using Sorevan::ContactField;

namespace
{
struct Row
{
    QString section;
    ContactField field;
    QString label;
    // The actions belong to the model's actionOwner, not to the row. A guarded pointer turns null
    // should an action be deleted earlier than its row, so readers must test each one.
    QList<QPointer<QAction>> actions;
};

// The fields a details page shows in their own groups, in this order; the
// name fields head the page, the rest are of the card, not of the person.
const QStringList groupedFields {
    QStringLiteral("TEL"),  QStringLiteral("EMAIL"),       QStringLiteral("ADR"),     QStringLiteral("URL"),   QStringLiteral("IMPP"),
    QStringLiteral("BDAY"), QStringLiteral("ANNIVERSARY"), QStringLiteral("ORG"),     QStringLiteral("TITLE"), QStringLiteral("ROLE"),
    QStringLiteral("NOTE"), QStringLiteral("CATEGORIES"),  QStringLiteral("NICKNAME")};
// Only the last loop of rebuild() asks this list. A name in neither list still gets a row, under
// "Other", if it has a value.
const QStringList hiddenFields {QStringLiteral("FN"),   QStringLiteral("N"),      QStringLiteral("PHOTO"),    QStringLiteral("LOGO"),
                                QStringLiteral("UID"),  QStringLiteral("REV"),    QStringLiteral("PRODID"),   QStringLiteral("VERSION"),
                                QStringLiteral("KIND"), QStringLiteral("SOURCE"), QStringLiteral("X-ABLABEL")};

// ORG, TITLE and ROLE share one section. They must stay neighbours in groupedFields, because
// FirstOfSectionRole compares a row only with the one before it and would otherwise start "Work"
// twice.
QString sectionOf(const QString &field)
{
    if (field == QLatin1String("TEL"))
        return PersonFieldsModel::tr("Phone");
    if (field == QLatin1String("EMAIL"))
        return PersonFieldsModel::tr("E-mail");
    if (field == QLatin1String("ADR"))
        return PersonFieldsModel::tr("Address");
    if (field == QLatin1String("URL"))
        return PersonFieldsModel::tr("Web site");
    if (field == QLatin1String("IMPP"))
        return PersonFieldsModel::tr("Chat");
    if (field == QLatin1String("BDAY"))
        return PersonFieldsModel::tr("Birthday");
    if (field == QLatin1String("ANNIVERSARY"))
        return PersonFieldsModel::tr("Anniversary");
    if (field == QLatin1String("ORG") || field == QLatin1String("TITLE") || field == QLatin1String("ROLE"))
        return PersonFieldsModel::tr("Work");
    if (field == QLatin1String("NOTE"))
        return PersonFieldsModel::tr("Note");
    if (field == QLatin1String("CATEGORIES"))
        return PersonFieldsModel::tr("Categories");
    if (field == QLatin1String("NICKNAME"))
        return PersonFieldsModel::tr("Nickname");
    return PersonFieldsModel::tr("Other");
}

// An empty result means that the type adds nothing worth showing, and labelOf() leaves it out. The
// comparison is exact, so types are expected in lower case.
QString typeWord(const QString &type)
{
    if (type == QLatin1String("cell"))
        return PersonFieldsModel::tr("Mobile");
    if (type == QLatin1String("home"))
        return PersonFieldsModel::tr("Home");
    if (type == QLatin1String("work"))
        return PersonFieldsModel::tr("Work");
    if (type == QLatin1String("fax"))
        return PersonFieldsModel::tr("Fax");
    if (type == QLatin1String("pager"))
        return PersonFieldsModel::tr("Pager");
    if (type == QLatin1String("voice") || type == QLatin1String("internet") || type == QLatin1String("x400"))
        return QString();
    // An unknown type is shown untranslated with a capital first letter: "main" becomes "Main".
    QString word = type;
    if (!word.isEmpty()) {
        word[0] = word.at(0).toUpper();
    }
    return word;
}

// The card's own label wins, then the fixed words for the work fields, then the types. A TEL with
// the types "work", "voice" and "fax" gets "Work, Fax"; a grouped field without telling types gets
// an empty label.
QString labelOf(const ContactField &field)
{
    if (!field.label().isEmpty()) {
        return field.label();
    }
    if (field.name() == QLatin1String("ORG"))
        return PersonFieldsModel::tr("Organization");
    if (field.name() == QLatin1String("TITLE"))
        return PersonFieldsModel::tr("Title");
    if (field.name() == QLatin1String("ROLE"))
        return PersonFieldsModel::tr("Role");
    QStringList words;
    for (const QString &type : field.types()) {
        const QString word = typeWord(type);
        if (!word.isEmpty() && !words.contains(word)) {
            words << word;
        }
    }
    if (!groupedFields.contains(field.name())) {
        // A field of its own kind: its name says what it is.
        words.prepend(field.name());
    }
    return words.join(QStringLiteral(", "));
}

// Reduces a number to its digits so that spelling does not matter: "+49 170 1234567" and "+49
// (170) 123-4567" both give "491701234567". The country code is not resolved, so "0170 1234567"
// gives "01701234567" and does not match them.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            // isDigit() also accepts decimal digits of other scripts; going through digitValue()
            // writes them all as 0 to 9, so they compare equal.
            digits += QChar(u'0' + c.digitValue());
        }
    }
    return digits;
}

// Whether an action a plugin made for @p target is about the value of @p field.
bool isFor(const QString &target, const ContactField &field)
{
    // An action without an "actionTarget" property arrives here as an empty string. It belongs to
    // no row, and must not match a field whose value is empty.
    if (target.isEmpty()) {
        return false;
    }
    if (field.name() == QLatin1String("TEL")) {
        const QString digits = digitsOf(target);
        // Without the check for emptiness, two texts that have no digits at all would count as the
        // same number.
        return !digits.isEmpty() && digits == digitsOf(field.value());
    }
    return target.compare(field.value(), Qt::CaseInsensitive) == 0;
}
}

class PersonFieldsModelPrivate
{
public:
    QString personUri;
    Sorevan::PersonData *person = nullptr;
    // A copy taken by the last rebuild(); default-constructed while there is no person.
    ContactDetails details;
    QList<Row> rows;
    // Parent handed to the actions of the current build, so that deleting this one object frees
    // them together. Null while there is no valid person.
    QObject *actionOwner = nullptr;
};

PersonFieldsModel::PersonFieldsModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new PersonFieldsModelPrivate)
{
}

PersonFieldsModel::~PersonFieldsModel() = default;

int PersonFieldsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->rows.size());
}

QVariant PersonFieldsModel::data(const QModelIndex &index, int role) const
{
    // Refuses invalid indexes, those of another model, rows out of range and indexes with a
    // parent; the unchecked at() below relies on it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const Row &row = d->rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ValueRole:
        // Dates are shown in the long form of the user's locale. One that does not yield a valid
        // date falls through to the text as the card has it.
        if (row.field.name() == QLatin1String("BDAY") || row.field.name() == QLatin1String("ANNIVERSARY")) {
            const QDate date = row.field.date();
            if (date.isValid()) {
                return QLocale().toString(date, QLocale::LongFormat);
            }
        }
        return row.field.value();
    case SectionRole:
        return row.section;
    case FieldRole:
        return row.field.name();
    case LabelRole:
        return row.label;
    case TypesRole:
        return row.field.types();
    case PreferredRole:
        return row.field.preferred();
    case ContactUrisRole:
        return row.field.contactUris();
    case ActionsRole: {
        QVariantList actions;
        // The position in this list is what triggerAction() expects, so both must skip deleted
        // actions in the same way.
        for (const QPointer<QAction> &action : row.actions) {
            if (action) {
                actions << QVariantMap {{QStringLiteral("text"), action->text()},
                                        {QStringLiteral("iconName"), action->icon().name()},
                                        {QStringLiteral("actionType"), action->property("actionType")}};
            }
        }
        return actions;
    }
    case CanMapRole:
        return row.field.name() == QLatin1String("ADR");
    case CanOpenRole:
        return row.field.name() == QLatin1String("URL");
    case FirstOfSectionRole:
        return index.row() == 0 || d->rows.at(index.row() - 1).section != row.section;
    }
    return QVariant();
}

QHash<int, QByteArray> PersonFieldsModel::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles.insert(SectionRole, QByteArrayLiteral("section"));
    roles.insert(FieldRole, QByteArrayLiteral("field"));
    roles.insert(LabelRole, QByteArrayLiteral("label"));
    roles.insert(ValueRole, QByteArrayLiteral("value"));
    roles.insert(TypesRole, QByteArrayLiteral("types"));
    roles.insert(PreferredRole, QByteArrayLiteral("preferred"));
    roles.insert(ContactUrisRole, QByteArrayLiteral("contactUris"));
    roles.insert(ActionsRole, QByteArrayLiteral("actions"));
    roles.insert(CanMapRole, QByteArrayLiteral("canMap"));
    roles.insert(CanOpenRole, QByteArrayLiteral("canOpen"));
    roles.insert(FirstOfSectionRole, QByteArrayLiteral("firstOfSection"));
    return roles;
}

QString PersonFieldsModel::personUri() const
{
    return d->personUri;
}

void PersonFieldsModel::setPersonUri(const QString &uri)
{
    if (uri == d->personUri) {
        return;
    }
    d->personUri = uri;
    // Deleting the old person also ends its connection, so it cannot cause rebuilds for the new
    // URI. The pointer is cleared because rebuild() tests it, also when the new URI is empty.
    delete d->person;
    d->person = nullptr;
    if (!uri.isEmpty()) {
        d->person = new Sorevan::PersonData(uri, this);
        // Merges and splits made meanwhile count too: the page shows the person as it is.
        d->person->setFollowsPersonChanges(true);
        connect(d->person, &Sorevan::PersonData::dataChanged, this, &PersonFieldsModel::rebuild);
    }
    // Runs for an empty URI too, which empties the list. The URI and the person must be set by
    // now, since rebuild() reads both.
    rebuild();
    Q_EMIT personUriChanged();
}

int PersonFieldsModel::count() const
{
    return rowCount();
}

QString PersonFieldsModel::name() const
{
    const QString formatted = d->details.formattedName();
    // The card's formatted name comes first; only if it is empty, and there is a person, is the
    // person's own name asked for.
    return formatted.isEmpty() && d->person ? d->person->name() : formatted;
}

QString PersonFieldsModel::organization() const
{
    return d->details.organization().join(QStringLiteral(", "));
}

QString PersonFieldsModel::title() const
{
    return d->details.title();
}

QString PersonFieldsModel::birthday() const
{
    const ContactField birthday = d->details.birthday();
    if (birthday.isNull()) {
        return QString();
    }
    const QDate date = birthday.date();
    return date.isValid() ? QLocale().toString(date, QLocale::LongFormat) : birthday.value();
}

QString PersonFieldsModel::note() const
{
    return d->details.note();
}

QStringList PersonFieldsModel::contactUris() const
{
    return d->person ? d->person->contactUris() : QStringList();
}

ContactDetails PersonFieldsModel::details() const
{
    return d->details;
}

bool PersonFieldsModel::triggerAction(int row, int action)
{
    if (row < 0 || row >= d->rows.size()) {
        return false;
    }
    // Counts only living actions, as ActionsRole does: if the second of three is gone, position 1
    // means the third. The local list also avoids holding a reference into the rows while the
    // action runs, which may change the person and so rebuild them.
    QList<QAction *> actions;
    for (const QPointer<QAction> &a : std::as_const(d->rows.at(row).actions)) {
        if (a) {
            actions << a;
        }
    }
    if (action < 0 || action >= actions.size()) {
        return false;
    }
    actions.at(action)->trigger();
    return true;
}

bool PersonFieldsModel::copy(int row) const
{
    if (row < 0 || row >= d->rows.size()) {
        return false;
    }
    // Copies the stored value, so a birthday is copied as the card writes it and not in the long
    // form shown.
    QGuiApplication::clipboard()->setText(d->rows.at(row).field.value());
    return true;
}

QString PersonFieldsModel::mapUrl(int row) const
{
    if (row < 0 || row >= d->rows.size() || d->rows.at(row).field.name() != QLatin1String("ADR")) {
        return QString();
    }
    // The address's parts as one line, searched on OpenStreetMap in the browser.
    QStringList parts;
    // Blank parts are dropped so that no stray commas appear: "", "Main Street 1", "Berlin", ""
    // becomes "Main Street 1, Berlin". If nothing remains, the field's whole value is searched
    // for.
    for (const QString &part : d->rows.at(row).field.parts()) {
        if (!part.trimmed().isEmpty()) {
            parts << part.trimmed();
        }
    }
    QUrl url(QStringLiteral("https://www.openstreetmap.org/search"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("query"), parts.isEmpty() ? d->rows.at(row).field.value() : parts.join(QStringLiteral(", ")));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool PersonFieldsModel::openMap(int row) const
{
    // An empty result stands for a row that does not exist or is no address.
    const QString url = mapUrl(row);
    return !url.isEmpty() && QDesktopServices::openUrl(QUrl(url));
}

bool PersonFieldsModel::open(int row) const
{
    if (row < 0 || row >= d->rows.size() || d->rows.at(row).field.name() != QLatin1String("URL")) {
        return false;
    }
    QUrl url = QUrl::fromUserInput(d->rows.at(row).field.value());
    // Only web pages: a card's URL must not start a program.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void PersonFieldsModel::rebuild()
{
    beginResetModel();
    d->rows.clear();
    // Actions of the last build go with it: nothing else holds them.
    delete d->actionOwner;
    d->actionOwner = nullptr;
    d->details = d->person ? d->person->details() : ContactDetails();
    QList<QAction *> actions;
    if (d->person && d->person->isValid()) {
        // A fresh owner for each build, held by the model so that it goes at the latest with the
        // model.
        d->actionOwner = new QObject(this);
        actions = Sorevan::actionsForPerson(d->personUri, d->actionOwner);
    }
    const QList<ContactField> fields = d->details.fields();
    const auto addRow = [&](const ContactField &field) {
        Row row;
        row.section = sectionOf(field.name());
        row.field = field;
        row.label = labelOf(field);
        // An action is added to every row it matches, so two fields with the same value both offer
        // it; one that matches no field appears nowhere.
        for (QAction *action : std::as_const(actions)) {
            if (isFor(action->property("actionTarget").toString(), field)) {
                row.actions << action;
            }
        }
        d->rows << row;
    };
    // The outer loop runs over the names, which puts the rows in the order of groupedFields
    // whatever order the card has. Fields of the same name keep the card's order among themselves.
    for (const QString &name : groupedFields) {
        for (const ContactField &field : fields) {
            if (field.name() == name) {
                addRow(field);
            }
        }
    }
    // Here fields without a value are left out, whereas the grouped ones above get a row even when
    // empty.
    for (const ContactField &field : fields) {
        if (!groupedFields.contains(field.name()) && !hiddenFields.contains(field.name()) && !field.value().isEmpty()) {
            addRow(field);
        }
    }
    endResetModel();
    // Sent after the reset has ended, so that whoever reacts reads the finished rows, and sent
    // even if the number of rows stayed the same.
    Q_EMIT fieldsChanged();
}
