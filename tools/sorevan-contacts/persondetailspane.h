#ifndef SOREVAN_SOREVAN_CONTACTS_PERSONDETAILSPANE_H
#define SOREVAN_SOREVAN_CONTACTS_PERSONDETAILSPANE_H

#include <contactdetails.h>

#include <QDate>
#include <QPixmap>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

/**
 * Everything a person's (or one contact's) cards say, grouped and labelled
 * as people read an address book: phone numbers with their kind, e-mail
 * addresses, postal addresses laid out as their country writes them, the
 * birthday with the age, organisation and title, notes, web sites and
 * categories. For a person of several contacts each value says which card
 * holds it. Numbers, addresses and e-mail addresses have their actions:
 * call and message (tel:, sms:), write (mailto:), open a map, copy.
 */
class PersonDetailsPane : public QWidget
{
    Q_OBJECT
public:
    explicit PersonDetailsPane(QWidget *parent = nullptr);

    /**
     * Shows @p details with @p name and @p photo; @p contactNames names the
     * cards of a person of several contacts (contact URI to what to call it),
     * empty for one contact. @p sources says, by contact URI, which address
     * book each contact comes from.
     */
    void setDetails(const QString &name, const QPixmap &photo, const Sorevan::ContactDetails &details,
                    const QMap<QString, QString> &contactNames = {}, const QMap<QString, QString> &sources = {});
    void clear();

    /// The date of today, for ages (settable so that tests know the age).
    void setToday(const QDate &today);

    /// An address's lines as its country writes them: @p parts are ADR's seven.
    static QStringList addressLines(const QStringList &parts);
    /// "12 April 1990 (34 years)"; without a year only the day.
    static QString birthdayText(const Sorevan::ContactField &birthday, const QDate &today);

Q_SIGNALS:
    /// An action asked to open @p url (tel:, sms:, mailto:, a map, a web site).
    void openUrlRequested(const QUrl &url);

private:
    void addSection(const QString &title);
    void addRow(const QString &label, const QString &value, const Sorevan::ContactField &field, const QList<QPair<QString, QUrl>> &actions,
                bool copyable = true);
    QString kindLabel(const Sorevan::ContactField &field, const QString &fallback) const;
    QString holders(const Sorevan::ContactField &field) const;

    QLabel *m_photo;
    QLabel *m_name;
    QLabel *m_subtitle;
    QWidget *m_fields = nullptr;
    QGridLayout *m_grid = nullptr;
    QVBoxLayout *m_layout;
    QMap<QString, QString> m_contactNames;
    QDate m_today;
    int m_row = 0;
};

#endif
