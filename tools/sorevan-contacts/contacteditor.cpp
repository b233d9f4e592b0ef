/*
 * Shows a form for a new contact or for one existing card and turns the input into changes of card
 * properties. Loading a contact keeps the card's text and the value first shown in each field;
 * saving compares the fields with those values, applies the differences to the kept text and
 * writes the result only if the card still has that text. When it does not, a conflict dialog lets
 * the user choose a version. Edits of a field lead to one check that decides whether Save is
 * enabled, and dialogs opened from here do not block, so what follows them runs in signal
 * handlers.
 */
#include "contacteditor.h"

#include "cardaccess.h"
#include "cardconflictdialog.h"
#include "contactsource.h"
#include "fieldcheck.h"
#include "photoeditor.h"
#include "valuerowseditor.h"

#include <cardeditor.h>
#include <personphoto.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Sorevan;

namespace
{
// N's parts in the card's order.
const QStringList &nameParts()
{
    // The order counts: filling the form goes by index, and the N value is joined in this order.
    // The words double as keys of m_names.
    static const QStringList parts = {QStringLiteral("family"), QStringLiteral("given"), QStringLiteral("additional"),
                                      QStringLiteral("prefix"), QStringLiteral("suffix")};
    return parts;
}

// Brings a list typed by hand into one form: trimmed, without empty or repeated items, in the
// order typed. "Family, Friends,, Family" becomes "Family,Friends". Comparing lists in this form
// keeps a mere change of spacing from counting as an edit.
QString listValue(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty() && !items.contains(trimmed)) {
            items << trimmed;
        }
    }
    return items.join(QLatin1Char(','));
}

// Frames the field in red with the problem as its tooltip; an empty problem takes both away again.
void markField(QWidget *edit, const QString &problem)
{
    edit->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 2px solid #d62728; }"));
    edit->setToolTip(problem);
}

}

ContactEditor::ContactEditor(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("contactEditor"));
    setWindowTitle(tr("New Contact"));
    build();
    // Needs the finished form, since it reads the fields and the Save button. An empty form has no
    // name, so Save starts out disabled.
    check();
}

// Creates the widgets and their connections. The object names set along the way let the widgets be
// found from outside, so renaming one can break such a lookup.
void ContactEditor::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_source = new QLabel;
    m_source->setObjectName(QStringLiteral("cardSource"));
    m_source->setTextFormat(Qt::PlainText);
    m_source->setWordWrap(true);
    m_source->setForegroundRole(QPalette::PlaceholderText);
    m_source->hide();
    outer->addWidget(m_source);
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    const auto addGroup = [pageLayout](const QString &title) {
        auto *group = new QGroupBox(title);
        pageLayout->addWidget(group);
        return group;
    };
    // Line edits made through this helper are wired to check(); one created without it would not
    // update the Save button.
    const auto lineEdit = [this](const QString &name, const QString &placeholder = QString()) {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        connect(edit, &QLineEdit::textChanged, this, &ContactEditor::check);
        return edit;
    };

    auto *top = new QWidget;
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_photo = new PhotoEditor;
    connect(m_photo, &PhotoEditor::changed, this, &ContactEditor::check);
    connect(m_photo, &PhotoEditor::failed, this, [this](const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Choose a Photo"), message, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("photoFailure"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once and the box deletes itself on closing, so nothing may rely on it
        // after this line.
        box->open();
    });
    topLayout->addWidget(m_photo, 0, Qt::AlignTop);

    auto *names = new QFormLayout;
    // The order on screen, not the card's. The keys match nameParts() except for "formatted",
    // which stands for the display name and is not a part of N. The key "given" yields the object
    // name "givenName".
    const QList<QPair<QString, QString>> nameFields = {
        {QStringLiteral("prefix"), tr("Prefix:")},          {QStringLiteral("given"), tr("First name:")},
        {QStringLiteral("additional"), tr("Middle name:")}, {QStringLiteral("family"), tr("Last name:")},
        {QStringLiteral("suffix"), tr("Suffix:")},          {QStringLiteral("formatted"), tr("Display name:")}};
    for (const auto &[part, label] : nameFields) {
        QLineEdit *edit = lineEdit(part + QStringLiteral("Name"));
        m_names.insert(part, edit);
        names->addRow(label, edit);
    }
    m_nickname = lineEdit(QStringLiteral("nickname"), tr("Nicknames, separated by commas"));
    names->addRow(tr("Nickname:"), m_nickname);
    topLayout->addLayout(names, 1);
    pageLayout->addWidget(top);

    m_phones = new ValueRowsEditor(ValueRowsEditor::PhoneNumbers);
    m_emails = new ValueRowsEditor(ValueRowsEditor::Emails);
    m_addresses = new ValueRowsEditor(ValueRowsEditor::Addresses);
    m_urls = new ValueRowsEditor(ValueRowsEditor::WebSites);
    const QList<QPair<QString, ValueRowsEditor *>> rows = {
        {tr("Phone Numbers"), m_phones}, {tr("E-mail Addresses"), m_emails}, {tr("Addresses"), m_addresses}};
    for (const auto &[title, editor] : rows) {
        auto *layout = new QVBoxLayout(addGroup(title));
        layout->addWidget(editor);
        connect(editor, &ValueRowsEditor::changed, this, &ContactEditor::check);
    }
    // Connected apart from the others because this editor goes into the form below and has no
    // group of its own.
    connect(m_urls, &ValueRowsEditor::changed, this, &ContactEditor::check);

    auto *more = new QFormLayout(addGroup(tr("More")));
    m_birthday = lineEdit(QStringLiteral("birthday"), tr("1990-04-12, or 04-12 without the year"));
    more->addRow(tr("Birthday:"), m_birthday);
    m_organization = lineEdit(QStringLiteral("organization"));
    more->addRow(tr("Organisation:"), m_organization);
    m_title = lineEdit(QStringLiteral("title"));
    more->addRow(tr("Title:"), m_title);
    more->addRow(tr("Web sites:"), m_urls);
    m_categories = lineEdit(QStringLiteral("categories"), tr("Family, Friends, …"));
    more->addRow(tr("Categories:"), m_categories);
    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("note"));
    // Tab moves on to the next field instead of entering a tab into the note.
    m_note->setTabChangesFocus(true);
    m_note->setMinimumHeight(60);
    connect(m_note, &QPlainTextEdit::textChanged, this, &ContactEditor::check);
    more->addRow(tr("Note:"), m_note);
    // Properties with one plain text field. Filling, comparing and creating loop over this list,
    // so another such field needs just its edit and an entry here.
    m_single = {{QStringLiteral("TITLE"), m_title, QString()}};
    pageLayout->addStretch();

    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    {
        QPalette palette = m_problem->palette();
        palette.setColor(QPalette::WindowText, QColor(0xd6, 0x27, 0x28));
        m_problem->setPalette(palette);
    }
    outer->addWidget(m_problem);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    m_buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("save"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ContactEditor::save);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(m_buttons);
    m_names.value(QStringLiteral("given"))->setFocus();
    resize(620, 700);
}

// Switches the form from a new contact to an existing card. A contact that cannot be edited is
// turned down before any member is touched, so the form stays as it was.
bool ContactEditor::setContact(const QString &uri, const AbstractContact::Ptr &contact)
{
    if (!CardEditor::canEdit(contact)) {
        return false;
    }
    m_uri = uri;
    m_contact = contact;
    // The exact text the edit starts from: changes are applied to it, and saving compares it with
    // the card's text at that time.
    m_original = CardEditor::cardText(contact);
    m_location = CardEditor::cardLocation(contact);
    m_details = ContactDetails::fromCard(m_original, uri);
    // Setting the fields already triggers check() while the form is half filled; the call at the
    // end judges the complete form.
    fill(m_details);
    // The card's own photo: a list's row may show a placeholder in its place.
    m_photo->setPhoto(pixmapFromPicture(contact->customProperty(AbstractContact::PictureProperty)));
    const QString name = m_details.formattedName();
    setWindowTitle(name.isEmpty() ? tr("Edit Contact") : tr("Edit “%1”").arg(name));
    // A person of several cards is edited one card at a time: say which one.
    const QString file = QFileInfo(m_location).fileName();
    // A location without a file name leaves just the description of the source.
    m_source->setText(file.isEmpty() ? ContactSource::describe(uri) : tr("%1 — %2").arg(file, ContactSource::describe(uri)));
    m_source->show();
    check();
    return true;
}

// Puts the card's values into the fields and remembers each as it is shown. changes() measures
// against these remembered values, so a field added here needs its counterpart there.
void ContactEditor::fill(const ContactDetails &details)
{
    m_givenNameParts = details.nameParts();
    // A card may give fewer than five parts: "Doe;Jane" gives two and gets three empty ones.
    // Without them the loop below would index past the end, and the comparison with the five
    // fields would report a change nobody made.
    while (m_givenNameParts.size() < 5) {
        m_givenNameParts << QString();
    }
    for (int i = 0; i < nameParts().size(); ++i) {
        m_names.value(nameParts().at(i))->setText(m_givenNameParts.at(i));
    }
    m_givenFormattedName = details.formattedName();
    m_names.value(QStringLiteral("formatted"))->setText(m_givenFormattedName);
    m_nickname->setText(details.nicknames().join(QStringLiteral(", ")));
    m_phones->setValues(details.phoneNumbers());
    m_emails->setValues(details.emails());
    m_addresses->setValues(details.addresses());
    m_urls->setValues(details.urls());
    const ContactField birthday = details.birthday();
    // Kept in the form shown to the user, not the card's, because the comparison later is with the
    // text of the field.
    m_givenBirthday = birthday.isNull() ? QString() : FieldCheck::birthdayText(birthday.value());
    m_birthday->setText(m_givenBirthday);
    m_givenOrganization = details.organization();
    // The field shows the first unit alone; the further units, such as a department, stay in
    // m_givenOrganization and are put back on saving.
    m_organization->setText(m_givenOrganization.value(0));
    m_givenCategories = details.categories().join(QStringLiteral(", "));
    m_categories->setText(m_givenCategories);
    m_givenNote = details.note();
    m_note->setPlainText(m_givenNote);
    for (SingleField &single : m_single) {
        // The card's value is the mark to compare with, and an empty field later counts as a
        // change only if this was not empty.
        single.given = details.field(single.field).value();
        single.edit->setText(single.given);
    }
}

// Finds the name the card will carry: the typed display name, else the name parts, else the
// organisation. An empty result means there is nothing to call the contact by, which problem()
// reports.
QString ContactEditor::derivedName() const
{
    const QString typed = m_names.value(QStringLiteral("formatted"))->text().trimmed();
    if (!typed.isEmpty()) {
        return typed;
    }
    QStringList words;
    // The order of speech, not that of the card: prefix "Dr.", first name "Jane" and last name
    // "Doe" give "Dr. Jane Doe", with no double space for the empty middle name.
    for (const QString &part : {QStringLiteral("prefix"), QStringLiteral("given"), QStringLiteral("additional"), QStringLiteral("family"),
                                QStringLiteral("suffix")}) {
        const QString word = m_names.value(part)->text().trimmed();
        if (!word.isEmpty()) {
            words << word;
        }
    }
    if (!words.isEmpty()) {
        return words.join(QLatin1Char(' '));
    }
    return m_organization->text().trimmed();
}

QString ContactEditor::formattedName() const
{
    return derivedName();
}

// Joins the five parts for the N property. Empty parts keep their place, so "Doe" and "Jane" alone
// give "Doe;Jane;;;". A comma is left in and keeps its meaning as a separator of values.
QString ContactEditor::nameValue() const
{
    QStringList parts;
    for (const QString &part : nameParts()) {
        // A ';' would start the next part, a ',' the part's next value.
        parts << m_names.value(part)->text().trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
    }
    return parts.join(QLatin1Char(';'));
}

// Returns the first problem found, or an empty string when the form can be saved. check() shows
// the text and save() refuses on it, so a new rule placed here takes effect in both.
QString ContactEditor::problem() const
{
    const QString birthday = FieldCheck::birthday(m_birthday->text());
    // A birthday that came with the card is let pass as long as it is untouched; otherwise an
    // unusual date would stop the user from saving some other field.
    if (!birthday.isEmpty() && m_birthday->text() != m_givenBirthday) {
        return tr("Birthday: %1").arg(birthday);
    }
    if (const QString phones = m_phones->problem(); !phones.isEmpty()) {
        return tr("Phone number: %1").arg(phones);
    }
    if (const QString emails = m_emails->problem(); !emails.isEmpty()) {
        return tr("E-mail address: %1").arg(emails);
    }
    if (const QString urls = m_urls->problem(); !urls.isEmpty()) {
        return tr("Web site: %1").arg(urls);
    }
    // Asked last, so a wrong entry in a field is named before the missing name.
    if (derivedName().isEmpty()) {
        return tr("Give the contact a name (or an organisation) to save it.");
    }
    return QString();
}

// Brings the problem line, the Save button and the name preview up to date with the fields. It
// changes placeholder texts and not field texts, so it does not trigger itself.
void ContactEditor::check()
{
    // The same exception for an untouched birthday as in problem(), so the red frame and the
    // message agree.
    const QString birthday = m_birthday->text() == m_givenBirthday ? QString() : FieldCheck::birthday(m_birthday->text());
    markField(m_birthday, birthday);
    const QString problem = this->problem();
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_buttons->button(QDialogButtonBox::Save)->setEnabled(problem.isEmpty());
    m_buttons->button(QDialogButtonBox::Save)->setToolTip(problem);
    // What the card will be called when no display name is typed.
    QString made;
    // The same words in the same order as in derivedName(). The preview is a placeholder, so the
    // field's text stays empty and the name goes on following the parts.
    for (const QString &part : {QStringLiteral("prefix"), QStringLiteral("given"), QStringLiteral("additional"), QStringLiteral("family"),
                                QStringLiteral("suffix")}) {
        const QString word = m_names.value(part)->text().trimmed();
        if (!word.isEmpty()) {
            made += (made.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
    }
    m_names.value(QStringLiteral("formatted"))->setPlaceholderText(made.isEmpty() ? m_organization->text().trimmed() : made);
}

QString ContactEditor::categoriesValue() const
{
    return listValue(m_categories->text());
}

// Lists the differences between the form and what fill() remembered. An untouched property gives
// no entry, and an empty list tells save() that there is nothing to write.
QList<CardChange> ContactEditor::changes() const
{
    QList<CardChange> out;
    const QString name = derivedName();
    // A display name filled in from the card stays when the name parts are edited; it follows the
    // parts only once the field has been emptied.
    if (name != m_givenFormattedName) {
        out << CardChange::set(QStringLiteral("FN"), name);
    }
    QStringList parts;
    for (const QString &part : nameParts()) {
        // Compared as typed, without the replacing of ';' that nameValue() does, because the
        // remembered parts are unreplaced too. Otherwise a part holding a ';' would look edited
        // from the start.
        parts << m_names.value(part)->text().trimmed();
    }
    if (parts != m_givenNameParts) {
        out << CardChange::set(QStringLiteral("N"), nameValue());
    }
    // Both sides are joined by a bare comma: "Jo, Annie" in the field becomes "Jo,Annie", as the
    // card's list does.
    if (listValue(m_nickname->text()) != m_details.nicknames().join(QLatin1Char(','))) {
        out << CardChange::set(QStringLiteral("NICKNAME"), listValue(m_nickname->text()));
    }
    out << m_phones->changes() << m_emails->changes() << m_addresses->changes() << m_urls->changes();
    if (m_birthday->text() != m_givenBirthday) {
        out << CardChange::set(QStringLiteral("BDAY"), FieldCheck::birthdayValue(m_birthday->text()));
    }
    if (m_organization->text().trimmed() != m_givenOrganization.value(0)) {
        // Works on a copy of the units so that only the first is exchanged: "Library" and
        // "Archive" with "Museum" typed give "Museum;Archive".
        QStringList org = m_givenOrganization;
        if (org.isEmpty()) {
            org << QString();
        }
        // A ';' typed here would begin a new unit and push the following ones along, so it becomes
        // a comma.
        org[0] = m_organization->text().trimmed().replace(QLatin1Char(';'), QLatin1Char(','));
        // Clearing the field while a second unit remains gives ";Archive", which keeps that unit
        // in its place. Only when no unit is left is the value empty, and not a row of bare
        // separators.
        const bool empty = std::all_of(org.cbegin(), org.cend(), [](const QString &unit) {
            return unit.isEmpty();
        });
        out << CardChange::set(QStringLiteral("ORG"), empty ? QString() : org.join(QLatin1Char(';')));
    }
    for (const SingleField &single : m_single) {
        if (single.edit->text().trimmed() != single.given) {
            out << CardChange::set(single.field, single.edit->text().trimmed());
        }
    }
    // Both sides go through listValue(), since the remembered text is the one shown, with a space
    // after each comma.
    if (categoriesValue() != listValue(m_givenCategories)) {
        out << CardChange::set(QStringLiteral("CATEGORIES"), categoriesValue());
    }
    // The comparison takes the text as it stands, and trimming happens only for the value written;
    // a note that came with blank lines at its end is thus not an edit by itself.
    if (m_note->toPlainText() != m_givenNote) {
        out << CardChange::set(QStringLiteral("NOTE"), m_note->toPlainText().trimmed());
    }
    // The photo has no remembered value here; its editor reports its own change.
    out << m_photo->changes();
    return out;
}

// The counterpart of changes() for a card that does not exist yet: there is nothing to compare
// with, so the fields that hold something are taken. FN is put in without a test, as save() has
// made sure of a name by then.
QList<CardChange> ContactEditor::newFields() const
{
    QList<CardChange> out;
    out << CardChange::set(QStringLiteral("FN"), derivedName());
    // With no parts typed the value is ";;;;", so the separators are taken out before asking
    // whether it is empty.
    if (!nameValue().remove(QLatin1Char(';')).isEmpty()) {
        out << CardChange::set(QStringLiteral("N"), nameValue());
    }
    if (!listValue(m_nickname->text()).isEmpty()) {
        out << CardChange::set(QStringLiteral("NICKNAME"), listValue(m_nickname->text()));
    }
    out << m_phones->newFields() << m_emails->newFields() << m_addresses->newFields() << m_urls->newFields();
    if (!FieldCheck::birthdayValue(m_birthday->text()).isEmpty()) {
        out << CardChange::set(QStringLiteral("BDAY"), FieldCheck::birthdayValue(m_birthday->text()));
    }
    if (!m_organization->text().trimmed().isEmpty()) {
        out << CardChange::set(QStringLiteral("ORG"), m_organization->text().trimmed().replace(QLatin1Char(';'), QLatin1Char(',')));
    }
    for (const SingleField &single : m_single) {
        if (!single.edit->text().trimmed().isEmpty()) {
            out << CardChange::set(single.field, single.edit->text().trimmed());
        }
    }
    if (!categoriesValue().isEmpty()) {
        out << CardChange::set(QStringLiteral("CATEGORIES"), categoriesValue());
    }
    if (!m_note->toPlainText().trimmed().isEmpty()) {
        out << CardChange::set(QStringLiteral("NOTE"), m_note->toPlainText().trimmed());
    }
    out << m_photo->changes();
    return out;
}

// Tells whether closing would lose anything. For an existing card the list of changes answers
// that. For a new one the list is not empty even in an untouched form, because FN is in it with an
// empty value, so the values themselves are looked at.
bool ContactEditor::hasChanges() const
{
    if (!isNewContact()) {
        return !changes().isEmpty();
    }
    const QList<CardChange> fields = newFields();
    return std::any_of(fields.cbegin(), fields.cend(), [](const CardChange &field) {
        return std::any_of(field.values().cbegin(), field.values().cend(), [](const QString &value) {
            return !value.isEmpty();
        });
    });
}

// Cancel, Escape and the window's close button end up here. With unsaved input the editor stays
// open and asks; the answer arrives in the handler below, after this function has returned.
void ContactEditor::reject()
{
    if (m_dropChanges || !hasChanges()) {
        QDialog::reject();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                isNewContact() ? tr("Drop the new contact?") : tr("Drop your changes to this contact?"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("dropChanges"));
    box->setInformativeText(tr("What you typed is not saved."));
    QPushButton *drop = box->addButton(tr("Drop"), QMessageBox::DestructiveRole);
    drop->setObjectName(QStringLiteral("drop"));
    QPushButton *keep = box->addButton(tr("Keep Editing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepEditing"));
    // Enter keeps what was typed, so dropping it takes a deliberate choice.
    box->setDefaultButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, drop] {
        // Compared by button, so closing the box in some other way leaves the editor open.
        if (box->clickedButton() == drop) {
            m_dropChanges = true;
            // Calls the base class, since the question has been answered and must not come up
            // again.
            QDialog::reject();
        }
    });
    box->open();
}

QPushButton *ContactEditor::saveButton() const
{
    return m_buttons->button(QDialogButtonBox::Save);
}

// Asks for the card by URI each time. m_contact is the object from when the editor was opened and
// may hold an older text.
QByteArray ContactEditor::currentCardText() const
{
    return CardAccess::currentText(m_uri);
}

bool ContactEditor::write(const QByteArray &expected, const QByteArray &text, QString *error)
{
    return CardAccess::rewrite(m_uri, expected, text, error);
}

// Writes a new card, or the changed one if nobody else changed it meanwhile. The editor closes on
// success or when there was nothing to write; after a failure it stays open with the input, so the
// user can try again.
void ContactEditor::save()
{
    // The button is disabled while there is a problem, but the test here also covers a call that
    // does not come from the button.
    if (!problem().isEmpty()) {
        return;
    }
    QString error;
    if (isNewContact()) {
        QByteArray card;
        if (!CardEditor::createContact(newFields(), &card, &error)) {
            showWriteFailure(error);
            return;
        }
        // Sent before the dialog closes, so a receiver connected directly can still ask the editor
        // for its values.
        Q_EMIT contactCreated(derivedName(), card);
        accept();
        return;
    }
    const QList<CardChange> changes = this->changes();
    // Nothing was edited: the card is not touched and cardEdited is not sent.
    if (changes.isEmpty()) {
        accept();
        return;
    }
    // The changes go onto the text the edit began with, not the present one. An empty result means
    // they could not be applied, and the error says why.
    const QByteArray mine = CardEditor::applyChanges(m_original, changes, &error);
    if (mine.isEmpty()) {
        showWriteFailure(error);
        return;
    }
    // Byte for byte: even a difference in REV alone leads to the conflict dialog.
    const QByteArray now = currentCardText();
    if (now != m_original) {
        showConflict(now, mine);
        return;
    }
    // The original goes along as the expected text, because the card may change between the
    // reading above and this write.
    if (!write(m_original, mine, &error)) {
        // Refused because the card changed after all (a server's 412 brings its version): choose, never overwrite.
        const QByteArray after = currentCardText();
        // Another version is there only if the text is neither the old one nor the user's. If it
        // equals either, there is nothing to choose between, and the failure itself is shown.
        if (after != m_original && after != mine) {
            showConflict(after, mine);
            return;
        }
        showWriteFailure(error);
        return;
    }
    // Sends the text before the edit and the text read back after it, which is what the source now
    // holds and not necessarily the bytes handed over.
    Q_EMIT cardEdited(m_uri, derivedName(), m_original, currentCardText());
    accept();
}

// Opens the choice between the two versions and returns; the handler below carries it out. Both
// texts are captured by value, since the arguments are gone by the time the user answers.
void ContactEditor::showConflict(const QByteArray &theirs, const QByteArray &mine)
{
    // A location that is not an existing file is presented as a server's.
    const bool onServer = !QFileInfo(m_location).isFile();
    m_conflict = new CardConflictDialog(theirs, mine, m_location, onServer, this);
    m_conflict->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_conflict, &QDialog::finished, this, [this, theirs, mine] {
        // Going back to editing has no branch below: nothing is written and m_original stays, so
        // the next save meets the same conflict while the card still differs.
        const CardConflictDialog::Choice choice = m_conflict->choice();
        if (choice == CardConflictDialog::KeepTheirs) {
            Q_EMIT keptTheirs(m_uri, ContactDetails::fromCard(theirs).formattedName());
            // The user has already given up the changes, so reject() must not ask once more.
            m_dropChanges = true;
            reject();
        } else if (choice == CardConflictDialog::KeepMine) {
            QString error;
            // Expects the version the user saw and agreed to drop, not m_original. A still newer
            // version is therefore not overwritten unseen.
            if (write(theirs, mine, &error)) {
                // The text before the edit is the other side's version here, since that is the one
                // replaced.
                Q_EMIT cardEdited(m_uri, derivedName(), theirs, currentCardText());
                accept();
                return;
            }
            // Changed once more while the user chose: show that version.
            const QByteArray again = currentCardText();
            if (again != theirs && again != mine) {
                // Queued, so the dialog now finishing gets out of its own signal before m_conflict
                // is set to the next one. Each further change leads round this way again until a
                // write succeeds, fails for another reason or the user stops.
                QMetaObject::invokeMethod(
                    this,
                    [this, again, mine] {
                        showConflict(again, mine);
                    },
                    Qt::QueuedConnection);
                return;
            }
            showWriteFailure(error);
        }
    });
    m_conflict->open();
}

// Tells that nothing could be saved and why, and leaves the editor open. The location is empty for
// a contact that has no card yet, so a general wording stands in for it.
void ContactEditor::showWriteFailure(const QString &reason)
{
    const QString file = m_location.isEmpty() ? tr("The new contact") : m_location;
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(), tr("“%1” could not be written.").arg(file), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("writeFailure"));
    box->setInformativeText(tr("Reason: %1").arg(reason));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
