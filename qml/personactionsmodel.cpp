#include "personactionsmodel.h"

#include <personactions.h>
#include <persondata.h>

#include <QAction>
#include <QDebug>
#include <QIcon>

namespace Sorevan
{
class PersonActionsModelPrivate
{
public:
    QList<QAction *> actions;
    QString personUri;
    PersonData *person = nullptr;
};

PersonActionsModel::PersonActionsModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new PersonActionsModelPrivate)
{
}

PersonActionsModel::~PersonActionsModel() = default;

int PersonActionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->actions.size());
}

QVariant PersonActionsModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows; the size check catches an index kept from before
    // a reset to a shorter list, such as row 2 once two actions are left.
    if (!index.isValid() || index.model() != this || index.parent().isValid() || index.row() >= d->actions.size()) {
        return QVariant();
    }
    QAction *action = d->actions.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return action->text();
    case Qt::DecorationRole:
        return action->icon();
    case Qt::ToolTipRole:
        return action->toolTip();
    case IconNameRole:
        return action->icon().name();
    case ActionRole:
        return QVariant::fromValue(action);
    case ActionTypeRole:
        return action->property("actionType");
    }
    return QVariant();
}

QHash<int, QByteArray> PersonActionsModel::roleNames() const
{
    // Starting from the base names keeps "display", "decoration" and "toolTip" usable in delegates
    // beside the three roles added here.
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles.insert(IconNameRole, QByteArrayLiteral("iconName"));
    roles.insert(ActionRole, QByteArrayLiteral("action"));
    roles.insert(ActionTypeRole, QByteArrayLiteral("actionType"));
    return roles;
}

QString PersonActionsModel::personUri() const
{
    return d->personUri;
}

void PersonActionsModel::setPersonUri(const QString &uri)
{
    if (uri == d->personUri) {
        return;
    }
    delete d->person;
    d->person = nullptr;
    d->personUri = uri;
    if (!uri.isEmpty()) {
        d->person = new PersonData(uri, this);
        // What a plugin offers depends on the person's data (its addresses, say).
        connect(d->person, &PersonData::dataChanged, this, [this] {
            const int before = count();
            rebuild();
            if (count() != before) {
                Q_EMIT countChanged();
            }
        });
        rebuild();
    } else {
        beginResetModel();
        d->actions.clear();
        endResetModel();
    }
    Q_EMIT personChanged();
    // Bindings to count were told on every change of the person before it
    // had a signal of its own: they still are.
    Q_EMIT countChanged();
}

int PersonActionsModel::count() const
{
    return rowCount();
}

void PersonActionsModel::triggerAction(int row) const
{
    if (row < 0 || row >= d->actions.size()) {
        qWarning() << "no action in row" << row << ". Actions available:" << d->actions.size();
        return;
    }
    d->actions.at(row)->trigger();
}

void PersonActionsModel::rebuild()
{
    beginResetModel();
    // Actions of the earlier list stay children of the model: a view may still
    // hold one from the "action" role while it follows the reset.
    d->actions = actionsForPerson(d->personUri, this);
    endResetModel();
}
}
