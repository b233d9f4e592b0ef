/*
 * Searches, sorts and decorates a tree of persons for a view. setSearchText() and sort() each hold
 * a SortPass open while the base class works, and lessThan() then compares values that
 * sortValueOf() keeps in the pass's lists; with no pass open, the base class compares. Filtering
 * asks the base class first, then tests top-level rows with personMatches() against the search
 * text and its digits. data() sends photos through iconFor(), whose cache outlives the passes.
 */
#include "personssearchmodel.h"

#include <abstractcontact.h>
#include <personsmodel.h>

#include <QImage>
#include <QPixmap>

namespace
{
constexpr int IconSize = 32;

// Digits keep their order and the rest is dropped: "+1 (555) 010" gives "1555010".
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits += c;
        }
    }
    return digits;
}

/// True when @p text looks like a phone number: digits, blanks and the usual separators only.
bool isNumberLike(const QString &text)
{
    // Empty text and separators alone, such as "+-", pass too; digitsOf() then gives an empty
    // string, which personMatches() has to guard against.
    for (const QChar c : text) {
        if (!c.isDigit() && !c.isSpace() && !QStringLiteral("+-()./").contains(c)) {
            return false;
        }
    }
    return true;
}

// Brings a property value to one form, whether it holds a list or a single text. An unset value or
// an empty text gives an empty list, so callers can test isEmpty().
QStringList stringsOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        return value.toStringList();
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QStringList list;
        for (const QVariant &v : value.toList()) {
            list << v.toString();
        }
        return list;
    }
    const QString text = value.toString();
    return text.isEmpty() ? QStringList() : QStringList {text};
}
}

/// Keeps the sort values of one pass; passes do not nest.
class PersonsSearchModel::SortPass
{
public:
    explicit SortPass(PersonsSearchModel *model)
        : m_model(model)
    {
        Q_ASSERT(!model->m_inSortPass);
        // Counts top-level rows. Without a source model the lists stay empty, and the row check in
        // lessThan() turns to the base class.
        const int rows = model->sourceModel() ? model->sourceModel()->rowCount() : 0;
        model->m_sortValues.resize(rows);
        model->m_haveSortValue.fill(false, rows);
        model->m_inSortPass = true;
    }
    ~SortPass()
    {
        m_model->m_inSortPass = false;
        // Values must not outlive the pass, since names can change in the source before the next
        // one.
        m_model->m_sortValues.clear();
        m_model->m_haveSortValue.clear();
    }
    SortPass(const SortPass &) = delete;
    SortPass &operator=(const SortPass &) = delete;

private:
    PersonsSearchModel *const m_model;
};

PersonsSearchModel::PersonsSearchModel(QObject *parent)
    : Sorevan::PersonsSortFilterProxyModel(parent)
    , m_icons(2000)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    setDynamicSortFilter(true);
}

QString PersonsSearchModel::searchText() const
{
    return m_search;
}

void PersonsSearchModel::setSearchText(const QString &text)
{
    const QString search = text.trimmed();
    if (search == m_search) {
        return;
    }
    m_search = search;
    m_searchDigits = isNumberLike(search) ? digitsOf(search) : QString();
    // The persons that come back are sorted in.
    const SortPass pass(this);
    // Filters before it returns, so both search strings must be set by now and the pass must still
    // be open.
    invalidateFilter();
}

void PersonsSearchModel::sort(int column, Qt::SortOrder order)
{
    const SortPass pass(this);
    Sorevan::PersonsSortFilterProxyModel::sort(column, order);
}

// Needs an open pass and a row within the lists. The reference points into m_sortValues, which
// must not be resized while a caller holds it; lessThan() holds two at once.
const QVariant &PersonsSearchModel::sortValueOf(int sourceRow) const
{
    if (!m_haveSortValue.at(sourceRow)) {
        m_sortValues[sourceRow] = sourceModel()->index(sourceRow, sortColumn()).data(sortRole());
        m_haveSortValue[sourceRow] = true;
    }
    return m_sortValues.at(sourceRow);
}

bool PersonsSearchModel::lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const
{
    // A contact's row number counts within its person, so without the parent check contact row 3
    // would be given the value of person row 3.
    const auto cached = [this](const QModelIndex &index) {
        return !index.parent().isValid() && index.column() == sortColumn() && index.row() < m_sortValues.size();
    };
    if (!m_inSortPass || !cached(sourceLeft) || !cached(sourceRight)) {
        return Sorevan::PersonsSortFilterProxyModel::lessThan(sourceLeft, sourceRight);
    }
    const QVariant &left = sortValueOf(sourceLeft.row());
    const QVariant &right = sortValueOf(sourceRight.row());
    if (left.metaType() != QMetaType::fromType<QString>() || right.metaType() != QMetaType::fromType<QString>()) {
        // Names are text; anything else is compared as the base class does.
        return Sorevan::PersonsSortFilterProxyModel::lessThan(sourceLeft, sourceRight);
    }
    // What the base class does for text, without asking the source again.
    const QString leftText = left.toString();
    const QString rightText = right.toString();
    return isSortLocaleAware() ? QString::localeAwareCompare(leftText, rightText) < 0
                               : QString::compare(leftText, rightText, sortCaseSensitivity()) < 0;
}

bool PersonsSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!Sorevan::PersonsSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return false;
    }
    // Contacts show whenever their person does.
    if (m_search.isEmpty() || sourceParent.isValid()) {
        return true;
    }
    return personMatches(sourceModel()->index(sourceRow, 0, sourceParent));
}

bool PersonsSearchModel::personMatches(const QModelIndex &sourcePerson) const
{
    const auto contact = sourcePerson.data(Sorevan::PersonsModel::PersonVCardRole).value<Sorevan::AbstractContact::Ptr>();
    if (!contact) {
        return false;
    }
    if (contact->customProperty(Sorevan::AbstractContact::NameProperty).toString().contains(m_search, Qt::CaseInsensitive)) {
        return true;
    }
    const QStringList emails = stringsOf(contact->customProperty(Sorevan::AbstractContact::AllEmailsProperty));
    for (const QString &email : emails) {
        if (email.contains(m_search, Qt::CaseInsensitive)) {
            return true;
        }
    }
    QStringList phones = stringsOf(contact->customProperty(Sorevan::AbstractContact::AllPhoneNumbersProperty));
    if (phones.isEmpty()) {
        phones = stringsOf(contact->customProperty(Sorevan::AbstractContact::PhoneNumberProperty));
    }
    for (const QString &phone : std::as_const(phones)) {
        // Searching "555-01" finds "+1 (555) 010": the texts differ, but "1555010" contains
        // "55501". Without the isEmpty() check a search for letters would match on any phone
        // number, because every string contains the empty one.
        if (phone.contains(m_search, Qt::CaseInsensitive) || (!m_searchDigits.isEmpty() && digitsOf(phone).contains(m_searchDigits))) {
            return true;
        }
    }
    return false;
}

QVariant PersonsSearchModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole) {
        return iconFor(Sorevan::PersonsSortFilterProxyModel::data(index, role));
    }
    return Sorevan::PersonsSortFilterProxyModel::data(index, role);
}

QIcon PersonsSearchModel::iconFor(const QVariant &photo) const
{
    QPixmap pixmap;
    qint64 key = 0;
    if (photo.metaType() == QMetaType::fromType<QImage>()) {
        const QImage image = photo.value<QImage>();
        // The key changes with the picture's content, so a changed photo is scaled anew.
        key = image.cacheKey();
        if (const QIcon *icon = m_icons.object(key)) {
            return *icon;
        }
        // Fits the photo into a square of IconSize: 640 by 480 becomes 32 by 24.
        pixmap = QPixmap::fromImage(image.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else if (photo.metaType() == QMetaType::fromType<QPixmap>()) {
        const QPixmap original = photo.value<QPixmap>();
        key = original.cacheKey();
        if (const QIcon *icon = m_icons.object(key)) {
            return *icon;
        }
        pixmap = original.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        return QIcon();
    }
    auto *icon = new QIcon(pixmap);
    // Copied before the insert: from then on the cache owns the pointer and may delete it to make
    // room.
    const QIcon result = *icon;
    m_icons.insert(key, icon);
    return result;
}
