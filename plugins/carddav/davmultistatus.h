#ifndef SOREVAN_DAVMULTISTATUS_H
#define SOREVAN_DAVMULTISTATUS_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

/**
 * One resource of a WebDAV multi-status answer, with the properties the
 * CardDAV client asks for. Only properties under a 2xx propstat are kept:
 * asked-for properties a server lacks come back under 404 and count as
 * absent.
 */
struct DavResource
{
    /// The resource's path on the server, percent-decoded.
    QString path;
    /// The status of the whole response ("removed" in a sync report is 404), 0 when it has none.
    int status = 0;

    QString etag;
    bool hasAddressData = false;
    QByteArray addressData;

    bool isCollection = false;
    bool isAddressBook = false;
    QString displayName;
    QString ctag;
    QString syncToken;
    bool supportsSyncCollection = false;
    /// Whether the privilege set was reported at all; when not, writing is assumed possible.
    bool hasPrivileges = false;
    bool writable = false;
    QStringList principalPaths;
    QStringList homeSetPaths;
};

/// A parsed 207 Multi-Status body.
struct DavMultiStatus
{
    QList<DavResource> resources;
    /// The sync-collection report's new token (empty when none).
    QString syncToken;
};

namespace DavXml
{
/**
 * Parses a multi-status body; hrefs are resolved against @p base and kept as
 * decoded paths. Returns false, with a message in @p error, for a body that
 * is not well-formed XML (a truncated answer) or is no multi-status.
 */
bool parseMultiStatus(const QByteArray &body, const QUrl &base, DavMultiStatus *result, QString *error);

/// The names ("namespace|local") of the preconditions in a DAV:error body; empty when there is none.
QStringList errorConditions(const QByteArray &body);

/// The decoded server path of an href (absolute URL or path), resolved against @p base.
QString hrefPath(const QString &href, const QUrl &base);
/// @p path (decoded) percent-encoded for an href in a request body.
QString encodedPath(const QString &path);
/// @p text escaped for XML character data.
QString escaped(const QString &text);

inline const QString davNs()
{
    return QStringLiteral("DAV:");
}
inline const QString cardNs()
{
    return QStringLiteral("urn:ietf:params:xml:ns:carddav");
}
inline const QString csNs()
{
    return QStringLiteral("http://calendarserver.org/ns/");
}
}

#endif
