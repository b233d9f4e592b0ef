#ifndef SOREVAN_PERSONHISTORYMODEL_H
#define SOREVAN_PERSONHISTORYMODEL_H

#include <personchange.h>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqml.h>

#include <memory>

class PersonHistoryModelPrivate;

/**
 * The QML element PersonHistory: the persons database's journal, newest
 * first (every merge, split, undo and "not the same person" decision, by any
 * program), with undo.
 *
 * Rows answer "changeId", "kind" (the PersonChange kind's word: "merge",
 * "unmerge", "undo", "separate", "unseparate", "rename"), "text" (what was
 * done, in words, with the persons' names), "time", "personUri",
 * "contactUris", "origin" (the program), "undone" and "canUndo". New changes
 * appear at the top as they are recorded, here or in another program.
 *
 * undo(changeId) takes a change back (0: the newest one that can be); when it
 * is refused, lastError says why ("... no longer applies: ...").
 *
 * @code
 * PersonHistory { id: history }
 * Button { text: qsTr("Undo"); enabled: history.canUndo; onClicked: history.undo(0) }
 * @endcode
 */
class PersonHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PersonHistory)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY countChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    enum Role {
        ChangeIdRole = Qt::UserRole + 1,
        KindRole,
        TextRole,
        TimeRole,
        PersonUriRole,
        ContactUrisRole,
        OriginRole,
        UndoneRole,
        CanUndoRole,
    };
    Q_ENUM(Role)

    explicit PersonHistoryModel(QObject *parent = nullptr);
    ~PersonHistoryModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;
    /// The most entries listed (200 by default); 0 or less lists all.
    int limit() const;
    void setLimit(int limit);
    /// True when some change can be undone (the newest that is neither an undo nor undone).
    bool canUndo() const;
    QString lastError() const;

    /// Takes back change @p changeId (0: the newest that can be); false, with lastError, when refused.
    Q_INVOKABLE bool undo(qint64 changeId = 0);
    /// What change @p changeId did, in words; empty for an unknown id.
    Q_INVOKABLE QString describe(qint64 changeId) const;
    /// Reads the journal again.
    Q_INVOKABLE void reload();

    /// One change in words, naming its persons.
    static QString describeChange(const Sorevan::PersonChange &change, const Sorevan::PersonChange &undone = Sorevan::PersonChange());

Q_SIGNALS:
    void countChanged();
    void limitChanged();
    void lastErrorChanged();

private:
    void onChangeRecorded(const Sorevan::PersonChange &change);
    void setLastError(const QString &error);

    Q_DISABLE_COPY(PersonHistoryModel)
    std::unique_ptr<PersonHistoryModelPrivate> const d;
};

#endif
