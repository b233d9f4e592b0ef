/*
 * Keeps a list of widget rows for one field and works out which card changes the user's edits
 * amount to. setValues() makes rows that remember the value and kind they came with, addRow()
 * makes blank ones, and both go through appendRow(), which connects the row's widgets to check().
 * check() marks the rows that problemOf() objects to and emits changed(). For the result,
 * changes() compares the rows with what they were given and includes the values of removed rows,
 * while newFields() looks at the present values alone.
 */
#include "valuerowseditor.h"

#include "fieldcheck.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Sorevan::CardChange;
using Sorevan::ContactField;

namespace
{
// One entry of the kind box. The types are stored as the item's data, which setValues() searches
// and typesOf() splits again.
struct KindItem
{
    QString label;
    QString types; // TYPE words joined by ','; empty for none
};

// The first entry is the default of a new row, and "Other" has to stay last, as appendRow() picks
// the last one for web sites. Types are written as meaningfulTypes() yields them, in lower case,
// or setValues() would not find them.
QList<KindItem> kindItems(ValueRowsEditor::Kind kind)
{
    if (kind == ValueRowsEditor::PhoneNumbers) {
        return {{ValueRowsEditor::tr("Mobile"), QStringLiteral("cell")}, {ValueRowsEditor::tr("Home"), QStringLiteral("home")},
                {ValueRowsEditor::tr("Work"), QStringLiteral("work")},   {ValueRowsEditor::tr("Fax"), QStringLiteral("fax")},
                {ValueRowsEditor::tr("Pager"), QStringLiteral("pager")}, {ValueRowsEditor::tr("Other"), QString()}};
    }
    return {{ValueRowsEditor::tr("Home"), QStringLiteral("home")},
            {ValueRowsEditor::tr("Work"), QStringLiteral("work")},
            {ValueRowsEditor::tr("Other"), QString()}};
}

/// Types that say nothing a person chooses between (every e-mail address is "internet").
QStringList meaningfulTypes(const QStringList &types)
{
    static const QStringList implied = {QStringLiteral("pref"), QStringLiteral("internet"), QStringLiteral("voice"),
                                        QStringLiteral("x400"), QStringLiteral("postal"),   QStringLiteral("parcel"),
                                        QStringLiteral("dom"),  QStringLiteral("intl")};
    QStringList out;
    for (const QString &type : types) {
        const QString lower = type.toLower();
        if (!implied.contains(lower) && !out.contains(lower)) {
            out << lower;
        }
    }
    // Sorted, so that the order on the card does not matter: "WORK, FAX, pref" and "fax, work"
    // both become "fax", "work".
    out.sort();
    return out;
}

// ADR's parts, and which of them the form shows (post office box and extended address are kept as they were).
constexpr int Street = 2, Locality = 3, Region = 4, PostalCode = 5, Country = 6;
}

ValueRowsEditor::ValueRowsEditor(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rows have a layout of their own, so that new ones land above the add button.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rowsLayout);
    const QString addText = kind == PhoneNumbers ? tr("Add Phone Number")
        : kind == Emails                         ? tr("Add E-mail Address")
        : kind == Addresses                      ? tr("Add Address")
                                                 : tr("Add Web Site");
    m_add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), addText);
    m_add->setObjectName(field().toLower() + QStringLiteral("Add"));
    connect(m_add, &QPushButton::clicked, this, &ValueRowsEditor::addRow);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
}

QString ValueRowsEditor::field() const
{
    switch (m_kind) {
    case PhoneNumbers:
        return QStringLiteral("TEL");
    case Emails:
        return QStringLiteral("EMAIL");
    case Addresses:
        return QStringLiteral("ADR");
    case WebSites:
        return QStringLiteral("URL");
    }
    return QString();
}

// The reference points into m_rows and holds only until that list changes, so callers fill the row
// at once. They also run check() themselves, since appending does not.
ValueRowsEditor::Row &ValueRowsEditor::appendRow()
{
    Row row;
    row.widget = new QWidget;
    auto *line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    row.kind = new QComboBox;
    for (const KindItem &item : kindItems(m_kind)) {
        row.kind->addItem(item.label, item.types);
    }
    row.kind->setAccessibleName(tr("Kind"));
    // A web site is seldom anyone's home or work.
    if (m_kind == WebSites) {
        row.kind->setCurrentIndex(row.kind->count() - 1);
    }
    line->addWidget(row.kind, 0, Qt::AlignTop);
    if (m_kind == Addresses) {
        auto *parts = new QVBoxLayout;
        const QStringList placeholders = {tr("Street"), tr("Postal code"), tr("City"), tr("Region"), tr("Country")};
        for (const QString &placeholder : placeholders) {
            auto *edit = new QLineEdit;
            edit->setPlaceholderText(placeholder);
            edit->setAccessibleName(placeholder);
            row.edits << edit;
        }
        // Postal code and city on one line, as most countries write them.
        parts->addWidget(row.edits.at(0));
        auto *cityLine = new QHBoxLayout;
        cityLine->addWidget(row.edits.at(1), 1);
        cityLine->addWidget(row.edits.at(2), 3);
        parts->addLayout(cityLine);
        parts->addWidget(row.edits.at(3));
        parts->addWidget(row.edits.at(4));
        line->addLayout(parts, 1);
    } else {
        auto *edit = new QLineEdit;
        edit->setPlaceholderText(m_kind == PhoneNumbers ? tr("+49 30 1234567")
                                     : m_kind == Emails ? tr("name@example.org")
                                                        : tr("https://example.org"));
        if (m_kind == PhoneNumbers) {
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        } else if (m_kind == Emails) {
            edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        } else {
            edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        }
        row.edits << edit;
        line->addWidget(edit, 1, Qt::AlignTop);
    }
    for (QLineEdit *edit : std::as_const(row.edits)) {
        connect(edit, &QLineEdit::textChanged, this, &ValueRowsEditor::check);
    }
    // Connected only after the box is filled and its default set, as both change the index and
    // would run check() for a row not yet in m_rows.
    connect(row.kind, &QComboBox::currentIndexChanged, this, &ValueRowsEditor::check);
    row.remove = new QToolButton;
    row.remove->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    row.remove->setText(tr("Remove"));
    row.remove->setToolTip(tr("Remove this value"));
    row.remove->setAccessibleName(tr("Remove"));
    // The row is known by its widget, not by its index, which shifts when a row above it is
    // removed.
    QWidget *rowWidget = row.widget;
    connect(row.remove, &QToolButton::clicked, this, [this, rowWidget] {
        removeRow(rowWidget);
    });
    line->addWidget(row.remove, 0, Qt::AlignTop);
    m_rowsLayout->addWidget(row.widget);
    // At once, not when the layout next runs: the user types into it right away.
    row.widget->show();
    m_rows.append(row);
    relabel();
    return m_rows.last();
}

void ValueRowsEditor::relabel()
{
    // Names by position, so that tests and accessibility tools find a row's parts.
    const QString prefix = field().toLower();
    // The second phone number's parts, for example, are "telKind1", "telRemove1" and
    // "telValue1_0". Indexes shift on removal, so removeRow() calls this too.
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows.at(i);
        row.kind->setObjectName(QStringLiteral("%1Kind%2").arg(prefix).arg(i));
        row.remove->setObjectName(QStringLiteral("%1Remove%2").arg(prefix).arg(i));
        for (int e = 0; e < row.edits.size(); ++e) {
            row.edits.at(e)->setObjectName(QStringLiteral("%1Value%2_%3").arg(prefix).arg(i).arg(e));
        }
    }
}

void ValueRowsEditor::setValues(const QList<ContactField> &values)
{
    // The kind box, edits and button are children of the row's widget and go with it.
    for (const Row &row : std::as_const(m_rows)) {
        delete row.widget;
    }
    m_rows.clear();
    m_removed.clear();
    for (const ContactField &value : values) {
        Row &row = appendRow();
        row.given = true;
        const QStringList types = meaningfulTypes(value.types());
        // Types that are not offered as a set get an item of their own in this row's box:
        // "fax,work" matches neither "fax" nor "work", so "fax, work" is added and selected.
        int kindIndex = row.kind->findData(types.join(QLatin1Char(',')));
        if (kindIndex < 0) {
            // A kind the form does not offer stays as the card has it.
            row.kind->addItem(types.join(QStringLiteral(", ")), types.join(QLatin1Char(',')));
            kindIndex = row.kind->count() - 1;
        }
        row.kind->setCurrentIndex(kindIndex);
        row.givenKind = kindIndex;
        if (m_kind == Addresses) {
            QStringList parts = value.parts();
            // Padded so that the indexes up to Country exist. A lone street in the third part
            // gives ";;Main St 5;;;;" as the given value.
            while (parts.size() < 7) {
                parts << QString();
            }
            row.givenParts = parts;
            row.givenValue = parts.mid(0, 7).join(QLatin1Char(';'));
            // The edits' order differs from ADR's: the second edit shows part 5, the third part 3.
            // appendRow()'s placeholders and valueOf() must keep to the same order.
            const int shown[] = {Street, PostalCode, Locality, Region, Country};
            for (int e = 0; e < 5; ++e) {
                row.edits.at(e)->setText(parts.at(shown[e]));
            }
        } else {
            // Set before the edit, because setText() runs check() at once and problemOf() spares a
            // row only while its value equals the given one.
            row.givenValue = value.value();
            row.edits.first()->setText(value.value());
        }
    }
    check();
}

void ValueRowsEditor::addRow()
{
    Row &row = appendRow();
    row.edits.first()->setFocus(Qt::OtherFocusReason);
    check();
}

void ValueRowsEditor::removeRow(QWidget *rowWidget)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).widget == rowWidget) {
            // Only a value that came from the card has to be removed from it; a row added here
            // just disappears.
            if (m_rows.at(i).given) {
                m_removed << m_rows.at(i).givenValue;
            }
            m_rows.removeAt(i);
            break;
        }
    }
    // The click comes from a button inside this widget, so deleting it right here would destroy
    // the sender during its own signal. Hiding makes the row vanish at once.
    rowWidget->deleteLater();
    rowWidget->hide();
    relabel();
    check();
}

// For a row out of range the list is empty, and kindBox() and removeButton() return null, since
// value() then yields a default Row.
QList<QLineEdit *> ValueRowsEditor::edits(int row) const
{
    return m_rows.value(row).edits;
}

QComboBox *ValueRowsEditor::kindBox(int row) const
{
    return m_rows.value(row).kind;
}

QToolButton *ValueRowsEditor::removeButton(int row) const
{
    return m_rows.value(row).remove;
}

QString ValueRowsEditor::valueOf(const Row &row) const
{
    if (m_kind == Addresses) {
        // Starts from the given parts, so the two that the form does not show survive an edit. A
        // new row with street "Main St 5", postal code "10115" and city "Berlin" gives ";;Main St
        // 5;Berlin;;10115;".
        QStringList parts = row.givenParts;
        while (parts.size() < 7) {
            parts << QString();
        }
        parts[Street] = row.edits.at(0)->text().trimmed();
        parts[PostalCode] = row.edits.at(1)->text().trimmed();
        parts[Locality] = row.edits.at(2)->text().trimmed();
        parts[Region] = row.edits.at(3)->text().trimmed();
        parts[Country] = row.edits.at(4)->text().trimmed();
        for (QString &part : parts) {
            // A ';' would start the next part of the address.
            part.replace(QLatin1Char(';'), QLatin1Char(','));
        }
        // A wholly blank address becomes an empty string instead of six semicolons, as changes()
        // and newFields() leave out empty values. The parts not shown count too: with a post
        // office box kept, clearing all five edits still leaves a value.
        bool any = false;
        for (const QString &part : std::as_const(parts)) {
            any = any || !part.isEmpty();
        }
        return any ? parts.mid(0, 7).join(QLatin1Char(';')) : QString();
    }
    return row.edits.first()->text().trimmed();
}

QStringList ValueRowsEditor::typesOf(const Row &row) const
{
    const QString types = row.kind->currentData().toString();
    // Splitting an empty string would give a list with one empty type, not an empty list.
    return types.isEmpty() ? QStringList() : types.split(QLatin1Char(','));
}

// An added row counts as changed even while it is blank; changes() then skips its empty value.
// Indexes can be compared because a box gets no further items after setValues() has filled it.
bool ValueRowsEditor::isChanged(const Row &row) const
{
    return !row.given || row.kind->currentIndex() != row.givenKind || valueOf(row) != row.givenValue;
}

QString ValueRowsEditor::problemOf(const Row &row) const
{
    // A value the card had and the user left alone is not the form's to judge.
    if (row.given && valueOf(row) == row.givenValue) {
        return QString();
    }
    const QString value = valueOf(row);
    switch (m_kind) {
    case PhoneNumbers:
        return FieldCheck::phoneNumber(value);
    case Emails:
        return FieldCheck::email(value);
    case WebSites:
        return FieldCheck::webSite(value);
    case Addresses:
        return QString();
    }
    return QString();
}

QString ValueRowsEditor::problem() const
{
    for (const Row &row : m_rows) {
        const QString problem = problemOf(row);
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    return QString();
}

// Walks the rows in the same order as problem(), so the message and the edit belong to the same
// row.
QLineEdit *ValueRowsEditor::problemEdit() const
{
    for (const Row &row : m_rows) {
        if (!problemOf(row).isEmpty()) {
            return row.edits.first();
        }
    }
    return nullptr;
}

void ValueRowsEditor::check()
{
    for (const Row &row : std::as_const(m_rows)) {
        const QString problem = problemOf(row);
        // Rows without a problem are set as well, which clears a mark left from before.
        for (QLineEdit *edit : row.edits) {
            // Marked where the user looks, and said in words beside Save.
            edit->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 2px solid #d62728; }"));
            edit->setToolTip(problem);
        }
    }
    Q_EMIT changed();
}

// A change is written as a removal of the given value followed by an addition. Moving a number
// from "Home" to "Work" gives a removal and an addition of the same number, the latter with type
// "work"; a given row that was emptied gives the removal alone.
QList<CardChange> ValueRowsEditor::changes() const
{
    QList<CardChange> out;
    const QString name = field();
    for (const QString &value : m_removed) {
        out << CardChange::remove(name, value);
    }
    for (const Row &row : m_rows) {
        if (!isChanged(row)) {
            continue;
        }
        if (row.given) {
            out << CardChange::remove(name, row.givenValue);
        }
        const QString value = valueOf(row);
        if (!value.isEmpty()) {
            out << CardChange::add(name, value, typesOf(row));
        }
    }
    return out;
}

// Rows filled by setValues() are included even when untouched, and m_removed plays no part, since
// a new card has nothing to remove.
QList<CardChange> ValueRowsEditor::newFields() const
{
    QList<CardChange> out;
    for (const Row &row : m_rows) {
        const QString value = valueOf(row);
        if (!value.isEmpty()) {
            out << CardChange::add(field(), value, typesOf(row));
        }
    }
    return out;
}
