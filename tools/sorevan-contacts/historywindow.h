#ifndef SOREVAN_SOREVAN_CONTACTS_HISTORYWINDOW_H
#define SOREVAN_SOREVAN_CONTACTS_HISTORYWINDOW_H

#include <QDialog>

class QTreeWidget;

/**
 * Every change of the persons database, newest first, this program's and
 * other programs' alike: when, what, whom it concerned and which program
 * made it. Follows new changes while open.
 */
class HistoryWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget *parent = nullptr);

    QTreeWidget *list() const;

private:
    void reload();

    QTreeWidget *m_list;
};

#endif
