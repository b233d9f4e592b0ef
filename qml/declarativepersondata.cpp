/*
 * Keeps one person object for the current URI and derives from it, on each read, what an avatar
 * needs: a source, whether a picture exists, and initials. Nothing derived is stored, so the
 * change signals are what make bindings ask again.
 */
#include "declarativepersondata.h"

#include "avatarimageuri.h"
#include "personinitials.h"
#include "personpicture.h"

#include <abstractcontact.h>

#include <persondata.h>

DeclarativePersonData::DeclarativePersonData(QObject *parent)
    : QObject(parent)
{
    // A new person is a new photo too; announced after the person itself.
    connect(this, &DeclarativePersonData::personChanged, this, &DeclarativePersonData::photoImageProviderUriChanged);
    connect(this, &DeclarativePersonData::personChanged, this, &DeclarativePersonData::summaryChanged);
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
    // With an empty URI no new object follows, and the getters would otherwise test a pointer to
    // the deleted one.
    m_person = nullptr;
    if (!uri.isEmpty()) {
        m_person = new Sorevan::PersonData(uri, this);
        // Deleting the person ends these connections, so replacing it needs no disconnect.
        connect(m_person, &Sorevan::PersonData::dataChanged, this, &DeclarativePersonData::photoImageProviderUriChanged);
        connect(m_person, &Sorevan::PersonData::dataChanged, this, &DeclarativePersonData::summaryChanged);
    }
    // Sent last, so handlers and the signals chained to it in the constructor read a URI and a
    // person that match.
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

bool DeclarativePersonData::hasPhoto() const
{
    return m_person && PersonPicture::isPresent(m_person->contactCustomProperty(Sorevan::AbstractContact::PictureProperty));
}

QString DeclarativePersonData::photoSource() const
{
    return hasPhoto() ? photoImageProviderUri() : QString();
}

QString DeclarativePersonData::initials() const
{
    return m_person ? PersonInitials::of(m_person->name()) : QString();
}
