#ifndef SOREVAN_CONTACTEDITOR_H
#define SOREVAN_CONTACTEDITOR_H

#include <QAbstractListModel>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <memory>

class ContactEditorPrivate;

/**
 * The QML element ContactEditor: changes one contact's card field by field,
 * or writes a new contact, with the framework's card editing (only the lines
 * of changed fields are written; the rest of the card stays as it was).
 *
 * Set contactUri (or personUri: the person's first card that can be
 * edited) to edit a contact; leave both empty for a new one. The editor is a
 * list model of the values: rows answer "field" ("TEL", "EMAIL", "ADR", ...),
 * "label" (the kind in words), "types", "value" and "parts" (of an
 * address: post office box, extended, street, locality, region, postal
 * code, country). Change them with setValue(), setPart(), addValue() and
 * removeValue(); name, birthday, note, organization and title are
 * properties; setPhoto(fileUrl) takes a picture from a file.
 *
 * save() writes the changes; it refuses, naming the file and writing
 * nothing, when the card changed on disk since the editor read it (another
 * program edited it): reload() then reads it again. After a save,
 * undoSave() puts the card back as it was, when nobody changed it since.
 * A new contact's URI is in contactUri once its source reports it.
 *
 * When a save is refused because the card changed meanwhile (another
 * program wrote the file, a server answered that its copy changed),
 * inConflict turns true and nothing of the user's is dropped:
 * theirVersion is the card as it is now and myVersion the unsaved one, each
 * a list of rows ("label", "value", and "differs" when the other version
 * lacks that row) a person reads. keepTheirs() drops the user's changes and
 * shows the card as it is now; keepMine() writes the user's version in its
 * place, again only while the card is still the one shown as theirs: a
 * further change meanwhile is refused the same way, and becomes the new
 * theirVersion.
 *
 * @code
 * ContactEditor {
 *     id: editor
 *     personUri: "sorevan://1"
 * }
 * TextField { text: editor.name; onEditingFinished: editor.name = text }
 * Button { text: qsTr("Save"); onClicked: if (!editor.save()) error.text = editor.lastError }
 * @endcode
 */
class ContactEditor : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ContactEditor)
    Q_PROPERTY(QString contactUri READ contactUri WRITE setContactUri NOTIFY contactUriChanged)
    Q_PROPERTY(QString personUri READ personUri WRITE setPersonUri NOTIFY personUriChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY contactUriChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY contactUriChanged)
    Q_PROPERTY(bool modified READ isModified NOTIFY modifiedChanged)
    Q_PROPERTY(bool canUndoSave READ canUndoSave NOTIFY savedChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString location READ location NOTIFY contactUriChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY valuesChanged)
    Q_PROPERTY(QString birthday READ birthday WRITE setBirthday NOTIFY valuesChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY valuesChanged)
    Q_PROPERTY(QString organization READ organization WRITE setOrganization NOTIFY valuesChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY valuesChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY valuesChanged)
    Q_PROPERTY(bool inConflict READ inConflict NOTIFY conflictChanged)
    Q_PROPERTY(QVariantList theirVersion READ theirVersion NOTIFY conflictChanged)
    Q_PROPERTY(QVariantList myVersion READ myVersion NOTIFY conflictChanged)

public:
    enum Role {
        FieldRole = Qt::UserRole + 1,
        LabelRole,
        TypesRole,
        ValueRole,
        PartsRole,
    };
    Q_ENUM(Role)

    explicit ContactEditor(QObject *parent = nullptr);
    ~ContactEditor() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString contactUri() const;
    void setContactUri(const QString &uri);
    QString personUri() const;
    void setPersonUri(const QString &uri);
    bool isNew() const;
    bool canEdit() const;
    bool isModified() const;
    bool canUndoSave() const;
    QString lastError() const;
    /// Where the card is kept (its file), for messages.
    QString location() const;

    QString name() const;
    void setName(const QString &name);
    /// As written: "1815-12-10", or "--12-10" without a year.
    QString birthday() const;
    void setBirthday(const QString &birthday);
    QString note() const;
    void setNote(const QString &note);
    QString organization() const;
    void setOrganization(const QString &organization);
    QString title() const;
    void setTitle(const QString &title);
    bool hasPhoto() const;

    /// True while a refused save waits for the user to choose a version.
    bool inConflict() const;
    /// The card as its source holds it now, as rows of "label", "value" and "differs".
    QVariantList theirVersion() const;
    /// The user's unsaved version, as the same rows.
    QVariantList myVersion() const;

    Q_INVOKABLE void setValue(int row, const QString &value);
    /// Part @p part (0 to 6) of the address of @p row.
    Q_INVOKABLE void setPart(int row, int part, const QString &value);
    /// A new value of @p field (with @p types such as "cell", "work"); its row.
    Q_INVOKABLE int addValue(const QString &field, const QString &value, const QStringList &types = QStringList());
    Q_INVOKABLE void removeValue(int row);
    /// The picture of @p fileUrl (scaled to at most 512 pixels), kept in the card.
    Q_INVOKABLE bool setPhoto(const QUrl &fileUrl);
    Q_INVOKABLE void removePhoto();

    /// Writes the changes (or the new contact); false, with lastError, when nothing was written.
    Q_INVOKABLE bool save();
    /// Puts the card back as it was before the last save; false when it changed since.
    Q_INVOKABLE bool undoSave();
    /// Reads the card again, dropping unsaved changes.
    Q_INVOKABLE void reload();
    /// Ends a conflict by dropping the user's changes: the editor shows the card as it is now.
    Q_INVOKABLE void keepTheirs();
    /**
     * Ends a conflict by writing the user's version over the card as it is
     * now; false, with lastError, when that failed, or when the card changed
     * once more (the conflict then stays, with that change as theirVersion).
     */
    Q_INVOKABLE bool keepMine();

Q_SIGNALS:
    void contactUriChanged();
    void personUriChanged();
    void modifiedChanged();
    void savedChanged();
    void lastErrorChanged();
    void valuesChanged();
    void conflictChanged();
    /// A save wrote the card; @p text says what.
    void saved(const QString &text);

private:
    void load(const QByteArray &knownText = QByteArray());
    // After a refused write: true (and in conflict) when the card is no longer @p expected.
    bool enterConflictIfChanged(const QByteArray &expected, const QByteArray &mine);
    void leaveConflict();
    void setModified(bool modified);
    void setLastError(const QString &error);
    void setSingle(const QString &field, const QString &value);
    QString single(const QString &field) const;

    Q_DISABLE_COPY(ContactEditor)
    std::unique_ptr<ContactEditorPrivate> const d;
};

#endif
