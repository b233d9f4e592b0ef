#ifndef SOREVAN_PERSONACTIONSMODEL_H
#define SOREVAN_PERSONACTIONSMODEL_H

#include <QAbstractListModel>
#include <QtQml/qqml.h>

#include <memory>

namespace Sorevan
{
class PersonActionsModelPrivate;

/**
 * The QML element PersonActions: the actions the action plugins offer for
 * the person that personUri names, one row each, rebuilt whenever the
 * person's data changes.
 *
 * Rows answer the action's text ("display"), icon ("decoration"), tool tip
 * ("toolTip"), icon theme name ("iconName"), the QAction itself ("action")
 * and its kind ("actionType", compare with ActionType.TextChatAction...).
 * The model owns every action it has been given.
 */
class PersonActionsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PersonActions)
    // Notified on every change of the person and whenever a rebuild after a
    // change of the person's data changes the number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString personUri READ personUri WRITE setPersonUri NOTIFY personChanged)

public:
    enum Role {
        IconNameRole = Qt::UserRole + 1,
        ActionRole,
        ActionTypeRole,
    };

    explicit PersonActionsModel(QObject *parent = nullptr);
    ~PersonActionsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString personUri() const;
    void setPersonUri(const QString &uri);
    int count() const;

    /// Triggers the action of @p row; warns when there is none.
    Q_INVOKABLE void triggerAction(int row) const;

Q_SIGNALS:
    void personChanged();
    /// After every personChanged(), and when a rebuild changed the number of actions.
    void countChanged();

private:
    void rebuild();

    Q_DISABLE_COPY(PersonActionsModel)
    std::unique_ptr<PersonActionsModelPrivate> const d;
};
}

#endif
