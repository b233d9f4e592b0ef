#include "declarativepersondata.h"

#include "avatarimageuri.h"

#include <persondata.h>

DeclarativePersonData::DeclarativePersonData(QObject *parent)
    : QObject(parent)
{
    // A new person is a new photo too; announced after the person itself.
    connect(this, &DeclarativePersonData::personChanged, this, &DeclarativePersonData::photoImageProviderUriChanged);
}

DeclarativePersonData::~DeclarativePersonData() = default;

QString DeclarativePersonData::personUri() const
{
    return m_personUri;
}

void DeclarativePersonData::setPersonUri(const QString &uri)
{
    if (uri == m_personUri) {
        return;
    }
    m_personUri = uri;
    // The old object goes before the new one exists: a binding never sees both.
    delete m_person;
    m_person = nullptr;
    if (!uri.isEmpty()) {
        m_person = new Sorevan::PersonData(uri, this);
        connect(m_person, &Sorevan::PersonData::dataChanged, this, &DeclarativePersonData::photoImageProviderUriChanged);
    }
    Q_EMIT personChanged();
}

Sorevan::PersonData *DeclarativePersonData::person() const
{
    return m_person;
}

QString DeclarativePersonData::photoImageProviderUri() const
{
    return AvatarImageUri::forPerson(m_personUri);
}
