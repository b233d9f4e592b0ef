#ifndef SOREVAN_DECLARATIVEPERSONPLUGINMANAGER_H
#define SOREVAN_DECLARATIVEPERSONPLUGINMANAGER_H

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

/**
 * The QML singleton PersonPluginManager: adds and deletes contacts through
 * the data sources registered in the process. It holds no state, so every
 * engine's instance behaves alike.
 */
class DeclarativePersonPluginManager : public QObject
{
    Q_OBJECT
    QML_SINGLETON
    QML_NAMED_ELEMENT(PersonPluginManager)

public:
    explicit DeclarativePersonPluginManager(QObject *parent = nullptr);

    /// True when a data source created a contact from @p properties (the vCard source reads "vcard").
    Q_INVOKABLE bool addContact(const QVariantMap &properties);
    /// True when the data source owning @p uri deleted it.
    Q_INVOKABLE bool deleteContact(const QString &uri);
};

#endif
