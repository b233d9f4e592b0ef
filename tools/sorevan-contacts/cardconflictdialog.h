#ifndef SOREVAN_SOREVAN_CONTACTS_CARDCONFLICTDIALOG_H
#define SOREVAN_SOREVAN_CONTACTS_CARDCONFLICTDIALOG_H

#include <QByteArray>
#include <QDialog>
#include <QStringList>

class PersonDetailsPane;
class QLabel;
class QPushButton;

/**
 * A card that changed while the user edited it: the version that is there
 * now (another program's, or the server's) and the user's, side by side,
 * and what sets them apart. The user keeps one of them; nothing is written
 * here, the editor writes what was chosen.
 */
class CardConflictDialog : public QDialog
{
    Q_OBJECT
public:
    enum Choice { KeepTheirs, KeepMine, BackToEditing };
    Q_ENUM(Choice)

    /// @p location names the card (a file, a server's address); @p onServer says whose the other version is.
    CardConflictDialog(const QByteArray &theirs, const QByteArray &mine, const QString &location, bool onServer, QWidget *parent = nullptr);

    Choice choice() const { return m_choice; }
    /// The fields the two versions hold differently, as people call them ("Phone", "E-mail").
    QStringList differences() const { return m_differences; }

    PersonDetailsPane *theirsView() const { return m_theirs; }
    PersonDetailsPane *mineView() const { return m_mine; }
    QPushButton *keepTheirsButton() const { return m_keepTheirs; }
    QPushButton *keepMineButton() const { return m_keepMine; }
    QPushButton *backButton() const { return m_back; }

    /// The fields of the cards @p a and @p b that differ, by the card's property names (REV aside).
    static QStringList differingFields(const QByteArray &a, const QByteArray &b);

private:
    Choice m_choice = BackToEditing;
    QStringList m_differences;
    PersonDetailsPane *m_theirs;
    PersonDetailsPane *m_mine;
    QPushButton *m_keepTheirs;
    QPushButton *m_keepMine;
    QPushButton *m_back;
};

#endif
