#ifndef SOREVAN_SOREVAN_CONTACTS_CONTACTEDITOR_H
#define SOREVAN_SOREVAN_CONTACTS_CONTACTEDITOR_H

#include "cardconflictdialog.h"

#include <abstractcontact.h>
#include <cardchange.h>
#include <contactdetails.h>

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QPointer>

class PhotoEditor;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ValueRowsEditor;

/**
 * The form for a new contact and for editing one: names, any number of phone
 * numbers, e-mail addresses and postal addresses with their kinds, birthday
 * (with or without the year), organisation, title, nickname, note, web
 * sites, categories and the photo.
 *
 * Fields are checked as they are typed: one that holds no valid value is
 * marked, the reason is said in words, and Save is off until it is mended.
 *
 * An edit writes only what the user changed, through the card editor (every
 * other line of the card stays as it was; REV is set). When the card changed
 * meanwhile (another program wrote its file, the server holds a newer
 * version) nothing is overwritten: both versions are shown side by side and
 * the user keeps one.
 */
class ContactEditor : public QDialog
{
    Q_OBJECT
public:
    /// A form for a new contact.
    explicit ContactEditor(QWidget *parent = nullptr);

    /**
     * Edits the contact @p uri, whose source holds @p contact. False when
     * its source keeps no card to edit.
     */
    bool setContact(const QString &uri, const Sorevan::AbstractContact::Ptr &contact);

    bool isNewContact() const { return m_uri.isEmpty(); }
    QString contactUri() const { return m_uri; }

    /// What keeps Save off, in words; empty when the form can be saved.
    QString problem() const;
    /// The changes Save would make to the card (for an edit).
    QList<Sorevan::CardChange> changes() const;
    /// The fields of the card Save would make (for a new contact).
    QList<Sorevan::CardChange> newFields() const;

    QPushButton *saveButton() const;
    QLabel *problemLabel() const { return m_problem; }
    /// Which card the form edits, and where it lives.
    QLabel *sourceLabel() const { return m_source; }
    QLineEdit *nameEdit(const QString &part) const { return m_names.value(part); }
    ValueRowsEditor *phoneNumbers() const { return m_phones; }
    ValueRowsEditor *emails() const { return m_emails; }
    ValueRowsEditor *addresses() const { return m_addresses; }
    ValueRowsEditor *webSites() const { return m_urls; }
    QLineEdit *birthdayEdit() const { return m_birthday; }
    QLineEdit *organizationEdit() const { return m_organization; }
    QLineEdit *titleEdit() const { return m_title; }
    QLineEdit *nicknameEdit() const { return m_nickname; }
    QLineEdit *categoriesEdit() const { return m_categories; }
    QPlainTextEdit *noteEdit() const { return m_note; }
    PhotoEditor *photoEditor() const { return m_photo; }
    /// The side-by-side view of a conflict while it is open.
    CardConflictDialog *conflictDialog() const { return m_conflict; }

    /// Whether the form holds anything Save would write.
    bool hasChanges() const;

public Q_SLOTS:
    /// Writes the form (after a conflict's choice, when there is one); the dialog closes once it is written.
    void save();
    /// Closes the form; with changes not saved only after asking whether to drop them.
    void reject() override;

Q_SIGNALS:
    /// The card of @p uri was written: it was @p before and is @p after now.
    void cardEdited(const QString &uri, const QString &name, const QByteArray &before, const QByteArray &after);
    /// A new contact of the card @p card was added.
    void contactCreated(const QString &name, const QByteArray &card);
    /// The user kept the other program's (or the server's) version of @p uri.
    void keptTheirs(const QString &uri, const QString &name);

private:
    struct SingleField
    {
        QString field;
        QLineEdit *edit = nullptr;
        QString given;
    };

    void build();
    void fill(const Sorevan::ContactDetails &details);
    void check();
    QString formattedName() const;
    /// The name the card will show: the one typed, else made of the parts, else the organisation.
    QString derivedName() const;
    QString nameValue() const;
    QString categoriesValue() const;
    /// The card as its source holds it now: the file read anew, or the contact the source holds now.
    QByteArray currentCardText() const;
    bool write(const QByteArray &expected, const QByteArray &text, QString *error);
    void showConflict(const QByteArray &theirs, const QByteArray &mine);
    void showWriteFailure(const QString &reason);

    QString m_uri;
    Sorevan::AbstractContact::Ptr m_contact;
    QByteArray m_original;
    Sorevan::ContactDetails m_details;
    QString m_location;

    QHash<QString, QLineEdit *> m_names; // "given", "additional", "family", "prefix", "suffix", "formatted"
    QStringList m_givenNameParts;
    QString m_givenFormattedName;
    ValueRowsEditor *m_phones = nullptr;
    ValueRowsEditor *m_emails = nullptr;
    ValueRowsEditor *m_addresses = nullptr;
    ValueRowsEditor *m_urls = nullptr;
    QLineEdit *m_birthday = nullptr;
    QString m_givenBirthday;
    QLineEdit *m_organization = nullptr;
    QStringList m_givenOrganization;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_nickname = nullptr;
    QLineEdit *m_categories = nullptr;
    QString m_givenCategories;
    QPlainTextEdit *m_note = nullptr;
    QString m_givenNote;
    QList<SingleField> m_single;
    PhotoEditor *m_photo = nullptr;
    QLabel *m_problem = nullptr;
    QLabel *m_source = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPointer<CardConflictDialog> m_conflict;
    /// The user chose to drop the changes (or there is nothing left to keep): closing asks no more.
    bool m_dropChanges = false;
};

#endif
