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
    /**
     * Deletes @p uri into the trash: a person URI all of its contacts, a
     * contact URI that contact, all or none, as one change of the history
     * that undo takes back (the cards return to their places and their
     * person). Answers "ok", "changeId" (the change to undo; 0 when none was
     * made) and "text" (what happened, or why nothing did, for the user):
     *
     * @code
     * const result = PersonPluginManager.moveToTrash(person.personUri);
     * if (result.ok) undoBar.show(result.text, result.changeId); else errorLabel.text = result.text;
     * @endcode
     */
    Q_INVOKABLE QVariant moveToTrash(const QString &uri);
};

#endif
