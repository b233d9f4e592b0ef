/*
 * Compares two versions of one card and lets the user pick between them. The comparison parses
 * both texts into fields and matches them as sorted values, so a different order of lines does not
 * count; its result becomes the line of titles above the two detail panes. A button stores the
 * choice and then closes the dialog, and the caller reads the choice once the dialog has finished.
 */
#include "cardconflictdialog.h"

#include "persondetailspane.h"

#include <contactdetails.h>
#include <vcardconverter.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using Sorevan::ContactDetails;
using Sorevan::ContactField;

namespace
{
// Gives a card property name its title for people. A name without an entry comes back unchanged,
// so an extension property is still listed, under its raw name.
QString fieldTitle(const QString &name)
{
    // The table is built once and holds the untranslated texts; translation happens at each
    // lookup, so it follows the translator installed at that time.
    static const QHash<QString, const char *> titles = {
        {QStringLiteral("FN"), QT_TRANSLATE_NOOP("CardConflictDialog", "Name")},
        {QStringLiteral("N"), QT_TRANSLATE_NOOP("CardConflictDialog", "Name parts")},
        {QStringLiteral("TEL"), QT_TRANSLATE_NOOP("CardConflictDialog", "Phone")},
        {QStringLiteral("EMAIL"), QT_TRANSLATE_NOOP("CardConflictDialog", "E-mail")},
        {QStringLiteral("ADR"), QT_TRANSLATE_NOOP("CardConflictDialog", "Address")},
        {QStringLiteral("BDAY"), QT_TRANSLATE_NOOP("CardConflictDialog", "Birthday")},
        {QStringLiteral("ORG"), QT_TRANSLATE_NOOP("CardConflictDialog", "Organisation")},
        {QStringLiteral("TITLE"), QT_TRANSLATE_NOOP("CardConflictDialog", "Title")},
        {QStringLiteral("NOTE"), QT_TRANSLATE_NOOP("CardConflictDialog", "Note")},
        {QStringLiteral("URL"), QT_TRANSLATE_NOOP("CardConflictDialog", "Web site")},
        {QStringLiteral("CATEGORIES"), QT_TRANSLATE_NOOP("CardConflictDialog", "Categories")},
        {QStringLiteral("PHOTO"), QT_TRANSLATE_NOOP("CardConflictDialog", "Photo")},
        {QStringLiteral("NICKNAME"), QT_TRANSLATE_NOOP("CardConflictDialog", "Nickname")},
    };
    const auto it = titles.constFind(name);
    return it == titles.cend() ? name : CardConflictDialog::tr(it.value());
}

// Reads the picture from the first card in the text. Text without a card, or a card without
// picture data, gives a null pixmap, and two null pixmaps compare as equal.
QPixmap photoOf(const QByteArray &card)
{
    const VyContacts::Addressee::List cards = VyContacts::VCardConverter().parseVCards(card);
    return cards.isEmpty() ? QPixmap() : QPixmap::fromImage(cards.first().photo().data());
}
}

// Collects the property names of both cards and then compares the values under each name. PHOTO
// comes first if it differs, followed by the other names in the order they were met, the first
// card's before those found just in the second.
QStringList CardConflictDialog::differingFields(const QByteArray &a, const QByteArray &b)
{
    const ContactDetails left = ContactDetails::fromCard(a);
    const ContactDetails right = ContactDetails::fromCard(b);
    QStringList names;
    // Both sides are walked, so a field that one version added or removed is found too.
    for (const ContactDetails *details : {&left, &right}) {
        for (const ContactField &field : details->fields()) {
            // REV, VERSION and PRODID describe the card and the program that wrote it, not the
            // person; listing them would show a difference the user never made.
            if (!names.contains(field.name()) && field.name() != QLatin1String("REV") && field.name() != QLatin1String("VERSION")
                && field.name() != QLatin1String("PRODID")) {
                names << field.name();
            }
        }
    }
    QStringList out;
    // The photo is no detail: compared as the pictures the cards hold.
    if (photoOf(a).toImage() != photoOf(b).toImage()) {
        out << QStringLiteral("PHOTO");
    }
    for (const QString &name : std::as_const(names)) {
        // Compared as values, each with its kinds: the order of the lines is no difference.
        const auto keysOf = [&name](const ContactDetails &details) {
            QStringList keys;
            for (const ContactField &field : details.fields(name)) {
                QStringList types = field.types();
                // Sorted so that TEL with the types home,cell equals TEL with cell,home; both end
                // in "cell,home".
                types.sort();
                // The control character keeps the value apart from its types, so the end of a
                // value is not mistaken for a type.
                keys << field.comparisonKey() + QLatin1Char('\x1f') + types.join(QLatin1Char(','));
            }
            // Repeated values stay in the list: a number held twice on one side and once on the
            // other is a difference.
            keys.sort();
            return keys;
        };
        if (keysOf(left) != keysOf(right)) {
            out << name;
        }
    }
    return out;
}

CardConflictDialog::CardConflictDialog(const QByteArray &theirs, const QByteArray &mine, const QString &location, bool onServer,
                                       QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cardConflict"));
    setWindowTitle(tr("Contact Changed Meanwhile"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(onServer ? tr("While you edited this contact, it was changed on the server (%1). Choose the version to keep; "
                                           "the other one is dropped.")
                                            .arg(location)
                                      : tr("While you edited this contact, another program changed its card (%1). Choose the version to "
                                           "keep; the other one is dropped.")
                                            .arg(location));
    intro->setObjectName(QStringLiteral("conflictIntro"));
    intro->setWordWrap(true);
    // The location is text from outside; as plain text, a "<" in it is shown and not taken for
    // markup.
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);

    QStringList titles;
    for (const QString &name : differingFields(theirs, mine)) {
        titles << fieldTitle(name);
    }
    titles.removeDuplicates();
    m_differences = titles;
    // The list can be empty although the texts are not equal, for example when just REV or the
    // order of the lines changed.
    auto *differs = new QLabel(titles.isEmpty() ? tr("The two versions hold the same fields.")
                                                : tr("They differ in: %1").arg(titles.join(QStringLiteral(", "))));
    differs->setObjectName(QStringLiteral("conflictDifferences"));
    differs->setWordWrap(true);
    differs->setTextFormat(Qt::PlainText);
    QFont bold = differs->font();
    bold.setBold(true);
    differs->setFont(bold);
    layout->addWidget(differs);

    auto *sides = new QGridLayout;
    // Builds one column: the heading in row 0, the scrolling pane in row 1. The pane is handed out
    // through the pointer argument, so the members m_theirs and m_mine are set here and are usable
    // only after both calls.
    const auto side = [&](int column, const QString &title, const QByteArray &card, PersonDetailsPane **pane) {
        auto *heading = new QLabel(title);
        heading->setFont(bold);
        sides->addWidget(heading, 0, column);
        *pane = new PersonDetailsPane;
        const ContactDetails details = ContactDetails::fromCard(card);
        (*pane)->setDetails(details.formattedName(), photoOf(card), details);
        auto *scroll = new QScrollArea;
        // The scroll area takes ownership of the pane; the member pointers merely refer to it.
        scroll->setWidget(*pane);
        scroll->setWidgetResizable(true);
        // Without a horizontal bar the pane has to fit the column's width, which the resizable
        // setting above provides.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sides->addWidget(scroll, 1, column);
    };
    side(0, onServer ? tr("On the server now") : tr("Changed by the other program"), theirs, &m_theirs);
    side(1, tr("Your changes"), mine, &m_mine);
    m_theirs->setObjectName(QStringLiteral("theirsView"));
    m_mine->setObjectName(QStringLiteral("mineView"));
    layout->addLayout(sides, 1);

    // The handlers sit on the single buttons and not on the box's accepted and rejected signals,
    // because two of the buttons close the dialog as accepted and the result code alone could not
    // tell them apart.
    auto *buttons = new QDialogButtonBox;
    m_keepTheirs = buttons->addButton(onServer ? tr("Keep the Server's") : tr("Keep Theirs"), QDialogButtonBox::DestructiveRole);
    m_keepTheirs->setObjectName(QStringLiteral("keepTheirs"));
    m_keepMine = buttons->addButton(tr("Keep Mine"), QDialogButtonBox::AcceptRole);
    m_keepMine->setObjectName(QStringLiteral("keepMine"));
    m_back = buttons->addButton(tr("Back to Editing"), QDialogButtonBox::RejectRole);
    m_back->setObjectName(QStringLiteral("backToEditing"));
    // Enter keeps the user's own version.
    m_keepMine->setDefault(true);
    connect(m_keepTheirs, &QPushButton::clicked, this, [this] {
        // The choice has to be set before done(), which emits finished() at once; a handler of
        // that signal reads choice().
        m_choice = KeepTheirs;
        done(QDialog::Accepted);
    });
    connect(m_keepMine, &QPushButton::clicked, this, [this] {
        m_choice = KeepMine;
        done(QDialog::Accepted);
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        // The same value m_choice starts with, so Escape or closing the window also means going
        // back to the editor.
        m_choice = BackToEditing;
        done(QDialog::Rejected);
    });
    layout->addWidget(buttons);
    resize(760, 520);
}
