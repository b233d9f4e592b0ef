#ifndef SOREVAN_PERSONLISTMODEL_H
#define SOREVAN_PERSONLISTMODEL_H

#include <personssortfilterproxymodel.h>

#include <QString>
#include <QtQml/qqml.h>

#include <memory>

class PersonListModelPrivate;

/**
 * The QML element PersonListModel: the persons of a PersonsModel as an
 * address book lists them, sorted by name as the locale collates, filtered
 * by searchText, with what a delegate needs beside the persons model's roles:
 *
 * - "section": the letter the name is filed under ("#" for names that begin
 *   with no letter), for ListView.section;
 * - "initials": the letters an avatar shows, empty when the name has none
 *   (show a symbol then);
 * - "hasPhoto": whether the avatar provider has a picture for the person;
 * - "photoSource": the provider's image source when it has one, else empty:
 *   bind an Image's source to it, so the provider is asked only then (one
 *   role, so a delegate reused for another row never pairs one person's
 *   hasPhoto with another's image source).
 *
 * It is a PersonsSortFilterProxyModel, so requiredProperties and the
 * QSortFilterProxyModel properties work as there.
 *
 * @code
 * ListView {
 *     model: PersonListModel { sourceModel: PersonsModel {}; searchText: search.text }
 *     section.property: "section"
 *     delegate: ...   // required property bool hasPhoto, string initials, ...
 * }
 * @endcode
 */
class PersonListModel : public Sorevan::PersonsSortFilterProxyModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PersonListModel)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SectionRole = 4352, // PersonsModel::UserRole: the first role free for code on the model
        InitialsRole,
        HasPhotoRole,
        PhotoSourceRole,
    };
    Q_ENUM(Role)

    explicit PersonListModel(QObject *parent = nullptr);
    ~PersonListModel() override;

    QString searchText() const;
    /**
     * Keeps the persons that Sorevan::PersonSearch finds for @p text (names,
     * e-mail addresses, addresses, organisations ignoring case and accents,
     * numbers as numbers); all when empty.
     */
    void setSearchText(const QString &text);

    /// Number of persons listed.
    int count() const;

    /// The row of @p personUri, or -1 when it is not listed.
    Q_INVOKABLE int rowOf(const QString &personUri) const;
    /// The person URI of @p row, empty outside the list.
    Q_INVOKABLE QString personUriAt(int row) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

Q_SIGNALS:
    void searchTextChanged();
    void countChanged();

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    Q_DISABLE_COPY(PersonListModel)
    std::unique_ptr<PersonListModelPrivate> const d;
};

#endif
