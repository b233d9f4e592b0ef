#ifndef SOREVAN_PERSONFIELDSMODEL_H
#define SOREVAN_PERSONFIELDSMODEL_H

#include <contactdetails.h>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqml.h>

#include <memory>

class PersonFieldsModelPrivate;

/**
 * The QML element PersonFields: every field of the person personUri names,
 * from its cards, one row per value, grouped for a details page (phone
 * numbers, e-mail addresses, addresses, web sites, chat, dates,
 * organisation, notes, categories, nicknames, then every other field), and
 * what can be done with each value.
 *
 * Rows answer "section" (the group, translated: "Phone", "E-mail", ...),
 * "field" (the vCard property: "TEL", "ADR"), "label" (its types in words,
 * "Mobile", "Work", or its own label), "value", "types", "preferred",
 * "contactUris" (the cards that hold it), "actions" (the action plugins'
 * actions for this value, such as "Call" and "Send a message" for a number,
 * as {text, iconName, actionType}), "canMap" (an address) and "canOpen" (a
 * web site), "firstOfSection" (the first row of its group, to put the
 * group's title over). The values follow every change of the cards.
 *
 * The summary is in properties: name, organization, title, birthday (the
 * date as written or in the locale's form), note, and details (the whole
 * Sorevan::ContactDetails).
 *
 * @code
 * PersonFields { id: fields; personUri: "sorevan://1" }
 * ListView {
 *     model: fields
 *     section.property: "section"
 *     delegate: Row {
 *         required property int index
 *         required property string label
 *         required property string value
 *         required property var actions
 *         Text { text: label + ": " + value }
 *         Repeater { model: actions; Button { required property var modelData; required property int index
 *                                            text: modelData.text; onClicked: fields.triggerAction(row.index, index) } }
 *         Button { text: qsTr("Copy"); onClicked: fields.copy(index) }
 *     }
 * }
 * @endcode
 */
class PersonFieldsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PersonFields)
    Q_PROPERTY(QString personUri READ personUri WRITE setPersonUri NOTIFY personUriChanged)
    Q_PROPERTY(int count READ count NOTIFY fieldsChanged)
    Q_PROPERTY(QString name READ name NOTIFY fieldsChanged)
    Q_PROPERTY(QString organization READ organization NOTIFY fieldsChanged)
    Q_PROPERTY(QString title READ title NOTIFY fieldsChanged)
    Q_PROPERTY(QString birthday READ birthday NOTIFY fieldsChanged)
    Q_PROPERTY(QString note READ note NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList contactUris READ contactUris NOTIFY fieldsChanged)
    Q_PROPERTY(Sorevan::ContactDetails details READ details NOTIFY fieldsChanged)

public:
    enum Role {
        SectionRole = Qt::UserRole + 1,
        FieldRole,
        LabelRole,
        ValueRole,
        TypesRole,
        PreferredRole,
        ContactUrisRole,
        ActionsRole,
        CanMapRole,
        CanOpenRole,
        FirstOfSectionRole,
    };
    Q_ENUM(Role)

    explicit PersonFieldsModel(QObject *parent = nullptr);
    ~PersonFieldsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString personUri() const;
    void setPersonUri(const QString &uri);
    int count() const;
    QString name() const;
    QString organization() const;
    QString title() const;
    QString birthday() const;
    QString note() const;
    /// The person's contacts, in its order.
    QStringList contactUris() const;
    Sorevan::ContactDetails details() const;

    /// Triggers action @p action of the row @p row (an index into its "actions").
    Q_INVOKABLE bool triggerAction(int row, int action);
    /// Puts the value of @p row on the clipboard.
    Q_INVOKABLE bool copy(int row) const;
    /// Opens a map at the address of @p row.
    Q_INVOKABLE bool openMap(int row) const;
    /// Opens the web site of @p row.
    Q_INVOKABLE bool open(int row) const;
    /// The map URL for the address of @p row (empty for other rows).
    Q_INVOKABLE QString mapUrl(int row) const;

Q_SIGNALS:
    void personUriChanged();
    /// The rows were read again (after a change of the person or of a card).
    void fieldsChanged();

private:
    void rebuild();

    Q_DISABLE_COPY(PersonFieldsModel)
    std::unique_ptr<PersonFieldsModelPrivate> const d;
};

#endif
