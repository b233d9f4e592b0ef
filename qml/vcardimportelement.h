#ifndef SOREVAN_VCARDIMPORTELEMENT_H
#define SOREVAN_VCARDIMPORTELEMENT_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqml.h>

namespace Sorevan
{
class CardImport;
}

/**
 * The QML element VCardImport: imports vCard files (phone and webmail
 * exports) into the vCard address book through the framework's import
 * (Sorevan::CardImport), so that the same export imported twice adds
 * nothing, as in every other program. It works in slices from the event
 * loop: the window stays responsive, cardsRead and fraction follow every
 * card, cancel() stops between two cards.
 *
 * When an import is over, finished(message) says what it did in words
 * ("Imported 3 contacts", "Nothing imported: all 3 cards are present
 * already"); importedContacts then lists the contacts written and problems
 * every file or card that could not be imported, with the reason, and
 * undoImport() takes it back. Files given while an import runs are imported
 * after it.
 *
 * @code
 * VCardImport {
 *     id: importer
 *     onFinished: message => snackbar.showMessage(message)
 * }
 * FileDialog { onAccepted: importer.importFiles(selectedFiles) }
 * @endcode
 */
class VCardImportElement : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(VCardImport)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(int cardsRead READ cardsRead NOTIFY progressChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY progressChanged)
    Q_PROPERTY(QStringList importedContacts READ importedContacts NOTIFY finished)
    Q_PROPERTY(QStringList problems READ problems NOTIFY finished)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(qint64 changeId READ changeId NOTIFY finished)

public:
    explicit VCardImportElement(QObject *parent = nullptr);
    ~VCardImportElement() override;

    bool isRunning() const;
    /// Cards read so far by the running import.
    int cardsRead() const;
    /// How far the running import has read its files, 0 to 1.
    double fraction() const;
    QStringList importedContacts() const;
    QStringList problems() const;
    QString lastError() const;
    /// The journal entry of the last import (PersonHistory lists it); 0 when it wrote nothing.
    qint64 changeId() const;

    /// Imports the files @p files (file URLs or paths).
    Q_INVOKABLE void importFiles(const QVariantList &files);
    /// Stops the running import after the card it is at; the cards written stay.
    Q_INVOKABLE void cancel();
    /// Takes the last import back: the contacts it wrote go to the trash. False, with lastError, when refused.
    Q_INVOKABLE bool undoImport();

Q_SIGNALS:
    void runningChanged();
    void progressChanged();
    /// An import is over; @p message says what it did.
    void finished(const QString &message);
    void lastErrorChanged();

private:
    void startNext();
    void onFinished();

    Sorevan::CardImport *m_import = nullptr;
    QList<QStringList> m_queue;
    int m_cardsRead = 0;
    double m_fraction = 0;
    QStringList m_imported;
    QStringList m_problems;
    QString m_lastError;
    qint64 m_changeId = 0;
};

#endif
