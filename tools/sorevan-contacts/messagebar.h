#ifndef SOREVAN_SOREVAN_CONTACTS_MESSAGEBAR_H
#define SOREVAN_SOREVAN_CONTACTS_MESSAGEBAR_H

#include <QFrame>

class QLabel;
class QPushButton;
class QTimer;

/**
 * A line above the persons that tells what a change did ("Merged 2
 * contacts") with a button to take it back, for a few seconds. A new
 * message replaces the one shown.
 */
class MessageBar : public QFrame
{
    Q_OBJECT
public:
    explicit MessageBar(QWidget *parent = nullptr);

    /// Shows @p text; with @p actionText a button of that text that emits actionTriggered(). Hides after @p timeoutMs.
    void showMessage(const QString &text, const QString &actionText = QString(), int timeoutMs = 8000);
    QString text() const;
    QPushButton *actionButton() const;

Q_SIGNALS:
    void actionTriggered();

private:
    QLabel *m_text;
    QPushButton *m_action;
    QTimer *m_timer;
};

#endif
