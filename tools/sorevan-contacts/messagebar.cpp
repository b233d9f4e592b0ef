/*
 * Builds a one-line strip from a label, an action button and a close button, hidden until a
 * message is shown. The single-shot timer and both buttons end in hide(), and the action button
 * emits actionTriggered() as well.
 */
#include "messagebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

MessageBar::MessageBar(QWidget *parent)
    : QFrame(parent)
    , m_text(new QLabel)
    , m_action(new QPushButton)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("messageBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Stands out from the window in light and dark palettes alike.
    setBackgroundRole(QPalette::AlternateBase);
    m_text->setObjectName(QStringLiteral("messageText"));
    m_text->setTextFormat(Qt::PlainText);
    m_action->setObjectName(QStringLiteral("messageAction"));
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("messageClose"));
    close->setAutoRaise(true);
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    close->setText(tr("Close"));
    close->setToolTip(tr("Close"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_action);
    layout->addWidget(close);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Hidden before the signal goes out, so that a directly connected receiver can call
        // showMessage() and its new message stays up.
        hide();
        Q_EMIT actionTriggered();
    });
    hide();
}

void MessageBar::showMessage(const QString &text, const QString &actionText, int timeoutMs)
{
    m_text->setText(text);
    m_action->setText(actionText);
    m_action->setVisible(!actionText.isEmpty());
    show();
    // Restarts a running timer, so a new message gets its full time.
    m_timer->start(timeoutMs);
}

QString MessageBar::text() const
{
    // isVisible() is also false while a parent is hidden, so the text is empty then too.
    return isVisible() ? m_text->text() : QString();
}

QPushButton *MessageBar::actionButton() const
{
    return m_action;
}
