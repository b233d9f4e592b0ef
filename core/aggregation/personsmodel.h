#ifndef SOREVAN_PERSONSMODEL_H
#define SOREVAN_PERSONSMODEL_H

#include "contactdetails.h"
#include "lx6people_export.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QSize>

namespace Sorevan
{
class PersonsModelPrivate;

/**
 * Every person known to the system as a two-level tree: one top-level row per
 * person, one child row per contact of that person.
 *
 * The model gathers the contacts of all data sources through their
 * all-contacts monitors, groups them with the persons database and follows
 * every monitor report and every merge or unmerge with fine-grained row
 * notifications. New person rows are appended; rows are never sorted or moved.
 *
 * modelInitialized() is emitted once every source has completed its initial
 * fetch, always from the event loop, so it can be connected right after the
 * model has been constructed. A source that completes after the model was
 * built (one loading in the background) has the contacts it holds then
 * added in one insertion.
 */
class LX6PEOPLE_EXPORT PersonsModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY modelInitialized)

public:
    enum Role {
        FormattedNameRole = Qt::DisplayRole,
        PhotoRole = Qt::DecorationRole,
        PersonUriRole = Qt::UserRole,
        PersonVCardRole,
        ContactsVCardRole,
        GroupsRole,
        PhoneNumberRole,
        PhotoImageProviderUri,
        /// First role free for code built on this model; the model answers nothing for it.
        UserRole = Qt::UserRole + 0x1000,
    };
    Q_ENUM(Role)

    explicit PersonsModel(QObject *parent = nullptr);
    ~PersonsModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The top-level row of @p personUri, or an invalid index when it has none.
    QModelIndex indexForPersonUri(const QString &personUri) const;

    /// The data of top-level row @p row for @p role; invalid when there is no such row.
    Q_INVOKABLE QVariant get(int row, int role);

    /**
     * customProperty(@p key) of a contact row's contact, or of a person row's
     * combined contact (list keys joined over its contacts, single keys from
     * the first contact that knows them). Invalid for an invalid index.
     */
    QVariant contactCustomProperty(const QModelIndex &index, const QString &key) const;
    /**
     * The photo of the row (a person's, or a contact's) decoded to fit in
     * @p size, aspect kept and never enlarged; null when it has none (where
     * PhotoRole gives the placeholder). An avatar asked for this way costs a
     * fraction of PhotoRole's whole photo.
     */
    QImage photo(const QModelIndex &index, const QSize &size) const;

    /**
     * Every field of a contact row's contact, or of a person row's person
     * (each value with the contacts that hold it), read from their cards now;
     * empty for an invalid index. Nothing of it is kept in the model.
     */
    Q_INVOKABLE Sorevan::ContactDetails details(const QModelIndex &index) const;

    /// True once every data source has completed its initial fetch.
    bool isInitialized() const;

Q_SIGNALS:
    /// Every data source has completed its initial fetch; @p success is false when any failed.
    void modelInitialized(bool success);
    /**
     * The sources that load in the background (see
     * AllContactsMonitor::setBackgroundLoading()) have read @p done of
     * @p total items so far, summed over them; @p total is 0 while none
     * knows its total yet.
     */
    void loadProgress(qint64 done, qint64 total);

private:
    Q_DISABLE_COPY(PersonsModel)
    friend class PersonsModelPrivate;
    PersonsModelPrivate *const d;
};
}

#endif
