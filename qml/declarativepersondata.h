#ifndef SOREVAN_DECLARATIVEPERSONDATA_H
#define SOREVAN_DECLARATIVEPERSONDATA_H

#include <persondata.h>

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

/**
 * The QML element PersonData: follows the person that personUri names.
 *
 * person is a Sorevan::PersonData owned by this element; it is replaced
 * (the old one deleted first) on every change of personUri, so bindings to
 * it must cope with it going away. photoImageProviderUri is an image source
 * for the avatar provider; each read carries a fresh suffix, and it is
 * announced anew on every change of the person, so images reload.
 *
 * hasPhoto tells whether the provider has a picture for the person;
 * photoSource is photoImageProviderUri when it has one and empty otherwise,
 * the source to bind an Image to, so it asks the provider only then; initials are the letters to show otherwise (empty
 * when the name has none, such as a phone number: show a symbol then).
 */
class DeclarativePersonData : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PersonData)
    Q_PROPERTY(QString personUri READ personUri WRITE setPersonUri NOTIFY personChanged)
    Q_PROPERTY(Sorevan::PersonData *person READ person NOTIFY personChanged)
    Q_PROPERTY(QString photoImageProviderUri READ photoImageProviderUri NOTIFY photoImageProviderUriChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY summaryChanged)
    Q_PROPERTY(QString photoSource READ photoSource NOTIFY summaryChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY summaryChanged)

public:
    explicit DeclarativePersonData(QObject *parent = nullptr);
    ~DeclarativePersonData() override;

    QString personUri() const;
    void setPersonUri(const QString &uri);

    /// The person followed, or null while personUri is empty.
    Sorevan::PersonData *person() const;

    /// "image://sorevan-avatar/" + Base64 of personUri + "#" + a new random number.
    QString photoImageProviderUri() const;

    bool hasPhoto() const;
    /// photoImageProviderUri() when the person has a photo, else empty.
    QString photoSource() const;
    QString initials() const;

Q_SIGNALS:
    void personChanged();
    void photoImageProviderUriChanged();
    /// hasPhoto or initials may have changed: after every personChanged() and data change.
    void summaryChanged();

private:
    Q_DISABLE_COPY(DeclarativePersonData)
    QString m_personUri;
    Sorevan::PersonData *m_person = nullptr;
};

#endif
