#ifndef SOREVAN_ABSTRACTPERSONACTION_H
#define SOREVAN_ABSTRACTPERSONACTION_H

#include "lx6peoplebackend_export.h"

#include <QList>
#include <QObject>

class QAction;

namespace Sorevan
{
class PersonData;

/**
 * Base of person-action plugins: offers the actions that apply to a person.
 * Each action carries its kind in the dynamic property "actionType".
 */
class LX6PEOPLEBACKEND_EXPORT AbstractPersonAction : public QObject
{
    Q_OBJECT
public:
    explicit AbstractPersonAction(QObject *parent = nullptr);
    ~AbstractPersonAction() override;

    /**
     * The actions for the person @p data describes, created with @p parent
     * as their owner. @p data is valid only during the call: keep what an
     * action needs by value.
     */
    virtual QList<QAction *> actionsForPerson(const PersonData &data, QObject *parent) = 0;
};
}

#endif
