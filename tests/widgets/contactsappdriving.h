#ifndef SOREVAN_TEST_CONTACTSAPPDRIVING_H
#define SOREVAN_TEST_CONTACTSAPPDRIVING_H

// What the sorevan-contacts tests share to drive the window as a person
// does and to look at the files afterwards.

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace ContactsAppDriving
{
inline bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QModelIndex rowNamed(const QAbstractItemModel *model, const QString &name)
{
    return model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).value(0);
}

/// Types @p path into a file dialog's name field and presses Enter.
inline void chooseInDialog(QFileDialog *dialog, const QString &path)
{
    dialog->setDirectory(QFileInfo(path).absolutePath());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->clear();
    QTest::keyClicks(name, QFileInfo(path).fileName());
    // Once the dialog has listed the directory, its name completer may pop up
    // while the name is typed; that popup takes Enter (the field then ignores
    // it), and a dialog that has not yet looked at the file ignores it too.
    // So Enter goes to whatever has the keyboard, again while the dialog stays
    // open, as a person presses it a second time.
    const QPointer<QFileDialog> shown(dialog);
    for (int attempt = 0; attempt < 100 && shown && shown->isVisible(); ++attempt) {
        QWidget *popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : static_cast<QWidget *>(name), Qt::Key_Return);
        QTest::qWait(20);
    }
}

/// Runs @p handle on the next modal dialog of type T once it shows (a file dialog, a message box).
template<typename T>
void whenModal(const std::function<void(T *)> &handle)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handle] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            handle(dialog);
        }
    });
    timer->start();
}
}

#endif
