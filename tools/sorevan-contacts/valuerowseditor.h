#ifndef SOREVAN_SOREVAN_CONTACTS_VALUEROWSEDITOR_H
#define SOREVAN_SOREVAN_CONTACTS_VALUEROWSEDITOR_H

#include <cardchange.h>
#include <contactfield.h>

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/**
 * Any number of values of one field of a card, each in a row of its own with
 * its kind ("Mobile", "Work") and a button to remove it, and a button to add
 * a row: the phone numbers, e-mail addresses, postal addresses or web sites
 * of the contact form.
 *
 * Rows keep the value they were given, so that changes() names only what the
 * user changed: a row left alone, its kind included, changes nothing on the
 * card, whatever else its line holds.
 */
class ValueRowsEditor : public QWidget
{
    Q_OBJECT
public:
    enum Kind { PhoneNumbers, Emails, Addresses, WebSites };

    explicit ValueRowsEditor(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    /// The card's property: TEL, EMAIL, ADR or URL.
    QString field() const;

    /// Shows @p values, the field's values as the card holds them, as the rows to start from.
    void setValues(const QList<Sorevan::ContactField> &values);
    /// Adds an empty row and gives its first field the focus.
    void addRow();

    int rowCount() const { return int(m_rows.size()); }
    /// The edits of row @p row: one, or street, postal code, city, region and country for an address.
    QList<QLineEdit *> edits(int row) const;
    QComboBox *kindBox(int row) const;
    QToolButton *removeButton(int row) const;
    QPushButton *addButton() const { return m_add; }

    /// What is wrong with the first row that holds no valid value; empty when all are fine.
    QString problem() const;
    /// The edit of the first row with a problem, else null.
    QLineEdit *problemEdit() const;
    /// What turns the values given into the rows' values: removals and additions, nothing for untouched rows.
    QList<Sorevan::CardChange> changes() const;
    /// The rows' values as fields of a new card (empty rows left out).
    QList<Sorevan::CardChange> newFields() const;

Q_SIGNALS:
    void changed();

private:
    struct Row
    {
        QWidget *widget = nullptr;
        QComboBox *kind = nullptr;
        QList<QLineEdit *> edits;
        QToolButton *remove = nullptr;
        bool given = false;
        QString givenValue;
        QStringList givenParts; // ADR's seven
        int givenKind = 0;
    };

    Row &appendRow();
    void removeRow(QWidget *rowWidget);
    void check();
    /// The value of @p row as the card writes it (ADR's parts joined by ';').
    QString valueOf(const Row &row) const;
    QStringList typesOf(const Row &row) const;
    bool isChanged(const Row &row) const;
    QString problemOf(const Row &row) const;
    void relabel();

    const Kind m_kind;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_add;
    QList<Row> m_rows;
    /// Values removed with their row, to remove from the card.
    QStringList m_removed;
};

#endif
