#include "personssearchmodel.h"

#include <abstractcontact.h>
#include <personsmodel.h>

#include <QImage>
#include <QPixmap>

namespace
{
constexpr int IconSize = 32;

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
    for (const QChar c : text) {
        if (!c.isDigit() && !c.isSpace() && !QStringLiteral("+-()./").contains(c)) {
            return false;
        }
    }
    return true;
}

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
    invalidateFilter();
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
        key = image.cacheKey();
        if (const QIcon *icon = m_icons.object(key)) {
            return *icon;
        }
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
    const QIcon result = *icon;
    m_icons.insert(key, icon);
    return result;
}
