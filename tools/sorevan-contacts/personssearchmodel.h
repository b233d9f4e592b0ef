#ifndef SOREVAN_SOREVAN_CONTACTS_PERSONSSEARCHMODEL_H
#define SOREVAN_SOREVAN_CONTACTS_PERSONSSEARCHMODEL_H

#include <personssortfilterproxymodel.h>

#include <QCache>
#include <QCollator>
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/**
 * The persons list of the address book: persons sorted by name, filtered by
 * a search text as every program of the framework searches
 * (Sorevan::PersonSearch): a name, a part of the structured name, a
 * nickname, an e-mail address, an address or an organisation of any of the
 * person's contacts that contains the text, case and accents ignored, or a
 * phone number that holds the text's number, numbers compared as numbers
 * (in Germany "0170 1234567" finds "+49 170 1234567"). A person that
 * matches shows all its contacts. Photos come as icons of one size, so a
 * large photo does not make a large row.
 *
 * Names are ordered as sorevan-people orders them: as the locale collates
 * (the C locale as English), ignoring case, numbers by their value; by the
 * whole name or by the family name first.
 *
 * What a person is searched and sorted by is worked out once per person and
 * kept until its row changes, so typing a search over many persons does not
 * ask every contact for its name, addresses and numbers again: the name,
 * e-mail addresses and numbers first; the rest of the cards (addresses,
 * nicknames, organisation, the numbers read as numbers) only for persons
 * those do not find, or ahead, a little at a time while the window is idle.
 */
class PersonsSearchModel : public Sorevan::PersonsSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit PersonsSearchModel(QObject *parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString &text);

    /// The country (ISO 3166, "DE") numbers without a country code are read in; the locale's by default.
    void setRegion(const QString &region);
    QString region() const { return m_region; }

    /// Sorts by family name first ("Lovelace, Ada") instead of the whole name.
    void setSortByFamilyName(bool byFamilyName);
    bool sortsByFamilyName() const;

    void setSourceModel(QAbstractItemModel *sourceModel) override;

    /**
     * Works out, a few milliseconds at a time while the event loop runs,
     * what the persons of @p source will be sorted by, then calls @p done:
     * the first sort of many persons then only compares, instead of holding
     * the window while it makes a collation key per name.
     */
    void prepareSort(QAbstractItemModel *source, const std::function<void()> &done);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const override;

private:
    /// What one person is searched and sorted by.
    struct SearchKey
    {
        QVariant name; // as the source gives it, for what is no text
        QString nameText;
        QStringList emails;
        QStringList phones;
        QStringList phoneDigits;
        // The name and e-mail addresses as the search compares them (PersonSearch::fold).
        QString foldedName;
        QStringList foldedEmails;
        bool haveSearchFields = false;
        // The cards' other searched fields, folded, and the numbers as numbers (E.164 digits).
        QStringList foldedOther;
        QStringList phoneKeyDigits;
        bool haveCardFields = false;
        // Made when first sorted by, for the order asked for.
        std::optional<QCollatorSortKey> sortKey;
        bool sortKeyByFamily = false;
    };
    /// The name of a person row; searchKeyOf() also its addresses and numbers.
    const SearchKey &keyOf(int sourceRow) const;
    const SearchKey &searchKeyOf(int sourceRow) const;
    /// searchKeyOf() with what only the cards tell.
    const SearchKey &cardKeyOf(int sourceRow) const;
    const QCollatorSortKey &sortKeyOf(int sourceRow) const;
    void forgetKeys(int first, int last);
    void forgetAllKeys();
    void prefillSome();

    bool personMatches(const QModelIndex &sourcePerson) const;
    QIcon iconFor(const QVariant &photo) const;

    QString m_search;
    QString m_foldedSearch;
    /// The digit strings a number must hold to be found; empty when the text is no number.
    QStringList m_searchNumbers;
    /// The country numbers without a country code are read in.
    QString m_region;
    /// Scaled photos by the cache key of the image they came from.
    mutable QCache<qint64, QIcon> m_icons;
    /// By top-level source row; a null entry is worked out when asked for.
    mutable std::vector<std::unique_ptr<SearchKey>> m_keys;
    QCollator m_collator;
    bool m_byFamilyName = false;
    QList<QMetaObject::Connection> m_sourceConnections;
    /// Collation keys made ahead by prepareSort(), by source row with the name they are of; dropped once sorted by.
    std::vector<std::pair<QString, QCollatorSortKey>> m_preparedKeys;
    QTimer *m_prepareTimer = nullptr;
    QPointer<QAbstractItemModel> m_prepareSource;
    int m_prepareRow = 0;
    std::function<void()> m_prepareDone;
    // Works out what the persons are searched by a few thousand at a time
    // while the window is idle, so that the first search finds it ready.
    QTimer *m_prefill;
    int m_prefillRow = 0;
};

#endif
