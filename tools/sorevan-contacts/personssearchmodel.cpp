/*
 * Sorts and filters persons by name and search text, and turns their photos into small icons. Each
 * source row has a slot in m_keys that fills in stages: keyOf() reads the name, searchKeyOf() adds
 * e-mail addresses and numbers, cardKeyOf() reads the cards' other fields, and sortKeyOf() makes
 * the collation key. lessThan() and filterAcceptsRow() work from these slots, so the source's
 * signals must keep them in step with its rows. Two zero-interval timers work ahead in short
 * slices: one fills slots, the other makes the collation keys that sortKeyOf() picks up and sort()
 * releases.
 */
#include "personssearchmodel.h"

#include <abstractcontact.h>
#include <contactdetails.h>
#include <personphoto.h>
#include <personsearch.h>
#include <personsmodel.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLocale>

#include <QPixmap>
#include <iterator>

namespace
{
constexpr int IconSize = 32;

// Reduces a number to its digits so that spelling does not matter: "+49 (170) 12" becomes
// "4917012".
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

/// True when @p text reads as a phone number: three digits or more, with the usual separators only.
bool isNumberLike(const QString &text)
{
    int digits = 0;
    for (const QChar c : text) {
        if (c.isDigit()) {
            ++digits;
        } else if (!QStringLiteral(" +-()./").contains(c)) {
            return false;
        }
    }
    // "12" is too short to count as a number, "+49-1" has its three digits.
    return digits >= 3;
}

/// The fields of a card that a search looks into beside the name, e-mail addresses and numbers.
bool isSearchedField(const QString &name)
{
    return name == QLatin1String("N") || name == QLatin1String("FN") || name == QLatin1String("NICKNAME") || name == QLatin1String("ADR")
        || name == QLatin1String("ORG");
}

// Answers the person's list of contacts, or the single contact of the row where that list is
// empty. The result may still be empty, and callers then simply loop over nothing.
Sorevan::AbstractContact::List contactsOf(const QModelIndex &index)
{
    Sorevan::AbstractContact::List contacts = index.data(Sorevan::PersonsModel::ContactsVCardRole).value<Sorevan::AbstractContact::List>();
    if (contacts.isEmpty()) {
        if (const auto contact = index.data(Sorevan::PersonsModel::PersonVCardRole).value<Sorevan::AbstractContact::Ptr>()) {
            contacts << contact;
        }
    }
    return contacts;
}

// A property may hold a string list, a list of variants or a single string; all come back as a
// string list. An empty single string gives an empty list, so callers can test isEmpty().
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
    , m_region(Sorevan::PersonSearch(QString()).region())
    , m_icons(2000)
    // sorevan-people's order: the C locale states no preference, and Qt
    // collates it by code point ("Zoe" before "ada"); the Unicode default
    // order, which English uses, is what such a user expects instead.
    , m_collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale())
    , m_prefill(new QTimer(this))
{
    // An interval of 0 fires once per pass of the event loop, so the work gives way to input and
    // painting between slices.
    m_prefill->setInterval(0);
    connect(m_prefill, &QTimer::timeout, this, &PersonsSearchModel::prefillSome);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare by their value: "Card 9" comes before "Card 10".
    m_collator.setNumericMode(true);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    setDynamicSortFilter(true);
}

// Makes the collation keys of the plain names in slices and calls done once at the end. Calling it
// again starts over from row 0 and replaces a callback that has not run yet. A null source has no
// rows, so done is called at the first timeout.
void PersonsSearchModel::prepareSort(QAbstractItemModel *source, const std::function<void()> &done)
{
    m_prepareSource = source;
    m_prepareRow = 0;
    m_preparedKeys.clear();
    m_preparedKeys.reserve(source ? size_t(source->rowCount()) : 0);
    m_prepareDone = done;
    if (!m_prepareTimer) {
        m_prepareTimer = new QTimer(this);
        m_prepareTimer->setInterval(0);
        connect(m_prepareTimer, &QTimer::timeout, this, [this] {
            // A few milliseconds per turn of the event loop.
            constexpr qint64 turn = 8;
            QElapsedTimer timer;
            timer.start();
            // Counted anew each turn, as the source may gain or lose rows between slices.
            const int rows = m_prepareSource ? m_prepareSource->rowCount() : 0;
            while (m_prepareRow < rows && !timer.hasExpired(turn)) {
                const QVariant name = m_prepareSource->index(m_prepareRow++, 0).data(Qt::DisplayRole);
                // A name that is not a string still gets an entry with an empty text, because
                // sortKeyOf() looks entries up by row number.
                const QString text = name.metaType() == QMetaType::fromType<QString>() ? name.toString() : QString();
                m_preparedKeys.emplace_back(text, m_collator.sortKey(text));
            }
            if (m_prepareRow >= rows) {
                m_prepareTimer->stop();
                // The timer is stopped and the callback taken out before it runs, so done may
                // itself call prepareSort() without its new callback or timer being undone.
                if (const auto done = std::exchange(m_prepareDone, {})) {
                    done();
                }
            }
        });
    }
    m_prepareTimer->start();
}

void PersonsSearchModel::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections)) {
        disconnect(connection);
    }
    m_sourceConnections.clear();
    // Slots are numbered by the old source's rows and mean nothing for the new one.
    forgetAllKeys();
    if (source) {
        // Connected before the base class connects its own handlers, so that
        // what it filters and sorts anew is worked out anew.
        const auto forgetRows = [this](const QModelIndex &parent, int first, int last) {
            if (parent.isValid()) {
                // A change among a person's contacts can change what the person is found by, so
                // the person's own row is forgotten.
                forgetKeys(parent.row(), parent.row());
            } else {
                forgetKeys(first, last);
            }
        };
        m_sourceConnections << connect(source, &QAbstractItemModel::dataChanged, this,
                                       [forgetRows](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                                           forgetRows(topLeft.parent(), topLeft.row(), bottomRight.row());
                                       });
        m_sourceConnections << connect(
            source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid()) {
                    forgetKeys(parent.row(), parent.row());
                } else if (size_t(first) < m_keys.size()) {
                    // Empty slots are put in so that later keys stay with their rows: inserting
                    // rows 3 to 4 moves the slot of row 3 to row 5. Rows beyond the end of m_keys
                    // need nothing, since keyOf() grows it when asked.
                    std::vector<std::unique_ptr<SearchKey>> fresh(size_t(last - first + 1));
                    m_keys.insert(m_keys.begin() + first, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
                }
            });
        m_sourceConnections << connect(source, &QAbstractItemModel::rowsRemoved, this,
                                       [this](const QModelIndex &parent, int first, int last) {
                                           if (parent.isValid()) {
                                               forgetKeys(parent.row(), parent.row());
                                           } else if (size_t(first) < m_keys.size()) {
                                               // m_keys may be shorter than the source, so the end
                                               // of the range is cut to its size.
                                               m_keys.erase(m_keys.begin() + first, m_keys.begin() + qMin(size_t(last) + 1, m_keys.size()));
                                           }
                                       });
        // After a reset, a new layout or a move, a row number may stand for another person, so the
        // slots are dropped as a whole.
        m_sourceConnections << connect(source, &QAbstractItemModel::modelReset, this, &PersonsSearchModel::forgetAllKeys);
        m_sourceConnections << connect(source, &QAbstractItemModel::layoutChanged, this, &PersonsSearchModel::forgetAllKeys);
        m_sourceConnections << connect(source, &QAbstractItemModel::rowsMoved, this, &PersonsSearchModel::forgetAllKeys);
    }
    Sorevan::PersonsSortFilterProxyModel::setSourceModel(source);
    // Starts from the first row again; rows that sorting or filtering has already filled pass
    // quickly.
    m_prefillRow = 0;
    if (source) {
        m_prefill->start();
    } else {
        m_prefill->stop();
    }
}

void PersonsSearchModel::prefillSome()
{
    // A few milliseconds per turn of the event loop, however long a card takes.
    constexpr qint64 turn = 8;
    QElapsedTimer timer;
    timer.start();
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    while (m_prefillRow < rows && !timer.hasExpired(turn)) {
        // The last stage runs the earlier ones first, so one call fills everything a search reads.
        // Rows forgotten after the timer has passed them are filled when next asked for.
        cardKeyOf(m_prefillRow++);
    }
    if (m_prefillRow >= rows) {
        m_prefill->stop();
    }
}

// Empties the slots from first to last, both included, but keeps their places, so that the other
// rows' keys do not shift. Rows without a slot are skipped.
void PersonsSearchModel::forgetKeys(int first, int last)
{
    for (int row = qMax(0, first); row <= last && size_t(row) < m_keys.size(); ++row) {
        m_keys[size_t(row)].reset();
    }
}

void PersonsSearchModel::forgetAllKeys()
{
    m_keys.clear();
}

// Grows m_keys to the source's row count in one step and reads the name on first use. Each key
// lives in its own allocation, so a reference to one survives the growth of the vector, which
// lessThan() needs while it holds two. It does not survive forgetKeys().
const PersonsSearchModel::SearchKey &PersonsSearchModel::keyOf(int sourceRow) const
{
    if (size_t(sourceRow) >= m_keys.size()) {
        m_keys.resize(size_t(qMax(sourceRow + 1, sourceModel()->rowCount())));
    }
    std::unique_ptr<SearchKey> &slot = m_keys[size_t(sourceRow)];
    if (!slot) {
        slot = std::make_unique<SearchKey>();
        const QModelIndex index = sourceModel()->index(sourceRow, 0);
        // Kept as a variant beside its text because lessThan() has to tell a missing name from a
        // string.
        slot->name = index.data(Qt::DisplayRole);
        slot->nameText = slot->name.toString();
    }
    return *slot;
}

// Second stage: adds the folded name, e-mail addresses and numbers. The flag keeps the appending
// loops from running twice for one row.
const PersonsSearchModel::SearchKey &PersonsSearchModel::searchKeyOf(int sourceRow) const
{
    keyOf(sourceRow);
    SearchKey &key = *m_keys[size_t(sourceRow)];
    if (!key.haveSearchFields) {
        // Asked for by the first search only, not by the first sort.
        key.haveSearchFields = true;
        key.foldedName = Sorevan::PersonSearch::fold(key.nameText);
        const QModelIndex index = sourceModel()->index(sourceRow, 0);
        // Every contact of the person: any of them may hold what is searched.
        for (const Sorevan::AbstractContact::Ptr &contact : contactsOf(index)) {
            const QStringList emails = stringsOf(contact->customProperty(Sorevan::AbstractContact::AllEmailsProperty));
            QStringList phones = stringsOf(contact->customProperty(Sorevan::AbstractContact::AllPhoneNumbersProperty));
            if (phones.isEmpty()) {
                // The single number is asked for only where the contact has no list of numbers.
                phones = stringsOf(contact->customProperty(Sorevan::AbstractContact::PhoneNumberProperty));
            }
            for (const QString &phone : std::as_const(phones)) {
                key.phones << phone;
                key.phoneDigits << digitsOf(phone);
            }
            for (const QString &email : emails) {
                key.emails << email;
                key.foldedEmails << Sorevan::PersonSearch::fold(email);
            }
            // A contact's own name, where the person's is another card's.
            const QString name = contact->customProperty(Sorevan::AbstractContact::NameProperty).toString();
            if (!name.isEmpty() && name != key.nameText) {
                // Put in with the e-mail addresses because personMatches() searches that list for
                // the same folded text.
                key.foldedEmails << Sorevan::PersonSearch::fold(name);
            }
        }
    }
    return key;
}

// Third stage: reads the other searched fields of each card. searchKeyOf() has to run first,
// because the region's forms are worked out from key.phones.
const PersonsSearchModel::SearchKey &PersonsSearchModel::cardKeyOf(int sourceRow) const
{
    searchKeyOf(sourceRow);
    SearchKey &key = *m_keys[size_t(sourceRow)];
    if (!key.haveCardFields) {
        key.haveCardFields = true;
        const QModelIndex index = sourceModel()->index(sourceRow, 0);
        for (const Sorevan::AbstractContact::Ptr &contact : contactsOf(index)) {
            const Sorevan::ContactDetails details = Sorevan::ContactDetails::fromContact(contact, QString());
            for (const Sorevan::ContactField &field : details.fields()) {
                if (!isSearchedField(field.name())) {
                    continue;
                }
                key.foldedOther << Sorevan::PersonSearch::fold(field.value());
                if (field.parts().size() > 1) {
                    // Joined with spaces so that a search can run across parts: "Main St" and
                    // "Berlin" also give "Main St Berlin", which a search for "st berlin" finds.
                    key.foldedOther << Sorevan::PersonSearch::fold(field.parts().join(QLatin1Char(' ')));
                }
            }
        }
        for (const QString &phone : std::as_const(key.phones)) {
            key.phoneKeyDigits << digitsOf(Sorevan::PersonSearch::phoneNumberKey(phone, m_region));
        }
    }
    return key;
}

// The key is kept with the order it was made for. After a switch between name and family name the
// flag differs and the key is made again at its next use.
const QCollatorSortKey &PersonsSearchModel::sortKeyOf(int sourceRow) const
{
    keyOf(sourceRow);
    SearchKey &key = *m_keys[size_t(sourceRow)];
    if (!key.sortKey || key.sortKeyByFamily != m_byFamilyName) {
        QString text = key.nameText;
        if (m_byFamilyName) {
            // The family name of the card, else the name's last word, in front.
            const QModelIndex index = sourceModel()->index(sourceRow, 0);
            const auto contact = index.data(Sorevan::PersonsModel::PersonVCardRole).value<Sorevan::AbstractContact::Ptr>();
            QString family = contact ? Sorevan::ContactDetails::fromContact(contact, QString()).nameParts().value(0).trimmed() : QString();
            if (family.isEmpty()) {
                // The last word stands in for a missing family name: "North Library" gives
                // "Library" and sorts as "Library North Library".
                family = text.section(QLatin1Char(' '), -1, -1, QString::SectionSkipEmpty);
            }
            // The full name stays behind the family name, so that persons of one family are
            // ordered by it.
            text = family + QLatin1Char(' ') + text;
        }
        // Made ahead for this row, unless the row holds another name since.
        const bool prepared =
            !m_byFamilyName && size_t(sourceRow) < m_preparedKeys.size() && m_preparedKeys[size_t(sourceRow)].first == text;
        key.sortKey = prepared ? m_preparedKeys[size_t(sourceRow)].second : m_collator.sortKey(text);
        key.sortKeyByFamily = m_byFamilyName;
    }
    return *key.sortKey;
}

void PersonsSearchModel::setRegion(const QString &region)
{
    const QString chosen = Sorevan::PersonSearch(QString(), region).region();
    if (chosen == m_region) {
        return;
    }
    m_region = chosen;
    // The numbers read in the old region are read anew.
    for (std::unique_ptr<SearchKey> &key : m_keys) {
        if (key) {
            // The lists are emptied together with the flag because cardKeyOf() appends; otherwise
            // numbers read in the old region would still match.
            key->haveCardFields = false;
            key->foldedOther.clear();
            key->phoneKeyDigits.clear();
        }
    }
    const QString search = m_search;
    // Cleared first, since setSearchText() returns early for an unchanged text. It then works out
    // the number forms for the new region and filters again; an empty search needs neither.
    m_search.clear();
    setSearchText(search);
}

void PersonsSearchModel::setSortByFamilyName(bool byFamilyName)
{
    if (byFamilyName == m_byFamilyName) {
        return;
    }
    m_byFamilyName = byFamilyName;
    // The old sort keys need no clearing here, as sortKeyOf() notices the changed order by itself.
    invalidate();
}

bool PersonsSearchModel::sortsByFamilyName() const
{
    return m_byFamilyName;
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
    m_foldedSearch = Sorevan::PersonSearch::fold(search);
    // The forms a number may take on a card: as typed, without its trunk zero
    // ("0170 ..." written "+49 170 ..."), and read as a number in the region.
    m_searchNumbers.clear();
    if (isNumberLike(search)) {
        const QString digits = digitsOf(search);
        m_searchNumbers << digits;
        // "0170 1234" is also sought as "1701234". A leading "00" is left alone, and so are
        // numbers of four digits or fewer, whose remainder would be found in far more numbers.
        if (digits.startsWith(QLatin1Char('0')) && !digits.startsWith(QLatin1String("00")) && digits.size() > 4) {
            m_searchNumbers << digits.mid(1);
        }
        const QString key = digitsOf(Sorevan::PersonSearch::phoneNumberKey(search, m_region));
        // Sought only where it adds something: an empty key would be contained in every number.
        if (!key.isEmpty() && !m_searchNumbers.contains(key)) {
            m_searchNumbers << key;
        }
    }
    // Filtered and sorted anew as a whole: one change of the layout costs
    // the views far less than removing and inserting thousands of rows.
    invalidate();
}

// The prepared keys serve the first sort after prepareSort(). Swapping with an empty vector gives
// their memory back, which clear() would not.
void PersonsSearchModel::sort(int column, Qt::SortOrder order)
{
    Sorevan::PersonsSortFilterProxyModel::sort(column, order);
    // Every row holds its key now; names that come later get theirs when they come.
    std::vector<std::pair<QString, QCollatorSortKey>>().swap(m_preparedKeys);
}

bool PersonsSearchModel::lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const
{
    // The stored keys describe top-level rows by their display name, so contacts below a person
    // and other sort roles take the slower way at the end.
    const bool persons = !sourceLeft.parent().isValid() && !sourceRight.parent().isValid() && sourceLeft.column() == sortColumn()
        && sourceRight.column() == sortColumn() && sortRole() == Qt::DisplayRole;
    if (persons) {
        const SearchKey &left = keyOf(sourceLeft.row());
        const SearchKey &right = keyOf(sourceRight.row());
        const bool leftText = left.name.metaType() == QMetaType::fromType<QString>();
        const bool rightText = right.name.metaType() == QMetaType::fromType<QString>();
        if (leftText && rightText) {
            // Compares ready-made keys, which spares collating both names again for each of a
            // sort's many comparisons.
            return sortKeyOf(sourceLeft.row()).compare(sortKeyOf(sourceRight.row())) < 0;
        }
        if (leftText != rightText) {
            // What has no name as text (a card without one) comes first.
            return rightText;
        }
        // Neither name is text here, and the base class decides.
        return Sorevan::PersonsSortFilterProxyModel::lessThan(sourceLeft, sourceRight);
    }
    const QVariant left = sourceLeft.data(sortRole());
    const QVariant right = sourceRight.data(sortRole());
    if (left.metaType() == QMetaType::fromType<QString>() && right.metaType() == QMetaType::fromType<QString>()) {
        return m_collator.compare(left.toString(), right.toString()) < 0;
    }
    return Sorevan::PersonsSortFilterProxyModel::lessThan(sourceLeft, sourceRight);
}

bool PersonsSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // What the base class refuses stays hidden whatever is searched, and costs no reading of
    // cards.
    if (!Sorevan::PersonsSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return false;
    }
    // Contacts show whenever their person does.
    if (m_search.isEmpty() || sourceParent.isValid()) {
        return true;
    }
    return personMatches(sourceModel()->index(sourceRow, 0, sourceParent));
}

// Goes from cheap to costly: name, e-mail addresses and digits first, and the parsed cards only
// when those fail. A search that does not read as a number leaves m_searchNumbers empty, so the
// number tests then find nothing.
bool PersonsSearchModel::personMatches(const QModelIndex &sourcePerson) const
{
    const auto holdsNumber = [this](const QStringList &numbers) {
        for (const QString &digits : numbers) {
            for (const QString &wanted : m_searchNumbers) {
                // A part of a number is enough: "1234" finds "01701234".
                if (!digits.isEmpty() && digits.contains(wanted)) {
                    return true;
                }
            }
        }
        return false;
    };
    const SearchKey &key = searchKeyOf(sourcePerson.row());
    // Case and accents ignored, as the framework's search rule compares text.
    if (key.foldedName.contains(m_foldedSearch)) {
        return true;
    }
    for (const QString &email : key.foldedEmails) {
        if (email.contains(m_foldedSearch)) {
            return true;
        }
    }
    if (holdsNumber(key.phoneDigits)) {
        return true;
    }
    // The rest of the cards, read once for persons the above does not find.
    const SearchKey &cards = cardKeyOf(sourcePerson.row());
    for (const QString &value : cards.foldedOther) {
        if (value.contains(m_foldedSearch)) {
            return true;
        }
    }
    // Last come the numbers as read in the region, which match where the digits on the card are
    // written differently from those searched.
    return holdsNumber(cards.phoneKeyDigits);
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
        // Copies that share their pixels share this key, and a changed image gets a new one, so a
        // replaced photo does not show the old icon.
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
        // Anything else a source answers (a local file's URL) as every view converts it.
        pixmap = Sorevan::pixmapFromPicture(photo);
        if (pixmap.isNull()) {
            return QIcon();
        }
        // Not kept in m_icons, since such a value brings no image key to store it under.
        return QIcon(pixmap.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    auto *icon = new QIcon(pixmap);
    // Copied before the insert, because the pointer belongs to the cache afterwards and the icon
    // may be dropped from it.
    const QIcon result = *icon;
    m_icons.insert(key, icon);
    return result;
}
