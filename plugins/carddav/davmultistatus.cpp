#include "davmultistatus.h"

#include <QXmlStreamReader>

using namespace DavXml;

namespace
{
bool is(const QXmlStreamReader &xml, const QString &ns, QLatin1String name)
{
    return xml.namespaceUri() == ns && xml.name() == name;
}

// "HTTP/1.1 404 Not Found" -> 404; 0 when it holds no code.
int statusCode(const QString &line)
{
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// The text of the current element, for elements that may hold markup the
// client does not care about (a display name with an odd child).
QString text(QXmlStreamReader &xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

// Every href directly or below the current element.
QStringList hrefs(QXmlStreamReader &xml, const QUrl &base)
{
    QStringList paths;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (is(xml, davNs(), QLatin1String("href"))) {
                const QString path = hrefPath(text(xml), base);
                if (!path.isEmpty()) {
                    paths << path;
                }
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return paths;
}

// Scans the current element's subtree; true when an element ns|name occurs in it.
bool contains(QXmlStreamReader &xml, const QString &ns, const QList<QLatin1String> &names)
{
    bool found = false;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.namespaceUri() == ns) {
                for (const QLatin1String &name : names) {
                    if (xml.name() == name) {
                        found = true;
                    }
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return found;
}

void readProp(QXmlStreamReader &xml, const QUrl &base, DavResource *resource)
{
    while (xml.readNextStartElement()) {
        if (is(xml, davNs(), QLatin1String("getetag"))) {
            resource->etag = text(xml);
        } else if (is(xml, cardNs(), QLatin1String("address-data"))) {
            resource->hasAddressData = true;
            resource->addressData = xml.readElementText().toUtf8();
        } else if (is(xml, davNs(), QLatin1String("resourcetype"))) {
            while (xml.readNextStartElement()) {
                if (is(xml, davNs(), QLatin1String("collection"))) {
                    resource->isCollection = true;
                } else if (is(xml, cardNs(), QLatin1String("addressbook"))) {
                    resource->isAddressBook = true;
                }
                xml.skipCurrentElement();
            }
        } else if (is(xml, davNs(), QLatin1String("displayname"))) {
            resource->displayName = text(xml);
        } else if (is(xml, csNs(), QLatin1String("getctag"))) {
            resource->ctag = text(xml);
        } else if (is(xml, davNs(), QLatin1String("sync-token"))) {
            resource->syncToken = text(xml);
        } else if (is(xml, davNs(), QLatin1String("supported-report-set"))) {
            resource->supportsSyncCollection = contains(xml, davNs(), {QLatin1String("sync-collection")});
        } else if (is(xml, davNs(), QLatin1String("current-user-privilege-set"))) {
            resource->hasPrivileges = true;
            resource->writable = contains(xml, davNs(), {QLatin1String("write"), QLatin1String("all"), QLatin1String("write-content")});
        } else if (is(xml, davNs(), QLatin1String("current-user-principal"))) {
            resource->principalPaths = hrefs(xml, base);
        } else if (is(xml, cardNs(), QLatin1String("addressbook-home-set"))) {
            resource->homeSetPaths = hrefs(xml, base);
        } else {
            xml.skipCurrentElement();
        }
    }
}

void readPropstat(QXmlStreamReader &xml, const QUrl &base, DavResource *resource)
{
    // The status may come after the properties, so they are read into a
    // scratch record and kept only when it says 2xx.
    DavResource found;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (is(xml, davNs(), QLatin1String("prop"))) {
            readProp(xml, base, &found);
        } else if (is(xml, davNs(), QLatin1String("status"))) {
            status = statusCode(text(xml));
        } else {
            xml.skipCurrentElement();
        }
    }
    if (status < 200 || status >= 300) {
        return;
    }
    if (!found.etag.isEmpty()) {
        resource->etag = found.etag;
    }
    if (found.hasAddressData) {
        resource->hasAddressData = true;
        resource->addressData = found.addressData;
    }
    resource->isCollection |= found.isCollection;
    resource->isAddressBook |= found.isAddressBook;
    if (!found.displayName.isEmpty()) {
        resource->displayName = found.displayName;
    }
    if (!found.ctag.isEmpty()) {
        resource->ctag = found.ctag;
    }
    if (!found.syncToken.isEmpty()) {
        resource->syncToken = found.syncToken;
    }
    resource->supportsSyncCollection |= found.supportsSyncCollection;
    if (found.hasPrivileges) {
        resource->hasPrivileges = true;
        resource->writable = found.writable;
    }
    resource->principalPaths << found.principalPaths;
    resource->homeSetPaths << found.homeSetPaths;
}

DavResource readResponse(QXmlStreamReader &xml, const QUrl &base)
{
    DavResource resource;
    while (xml.readNextStartElement()) {
        if (is(xml, davNs(), QLatin1String("href"))) {
            resource.path = hrefPath(text(xml), base);
        } else if (is(xml, davNs(), QLatin1String("propstat"))) {
            readPropstat(xml, base, &resource);
        } else if (is(xml, davNs(), QLatin1String("status"))) {
            resource.status = statusCode(text(xml));
        } else {
            xml.skipCurrentElement();
        }
    }
    return resource;
}
}

QString DavXml::hrefPath(const QString &href, const QUrl &base)
{
    const QUrl url = base.resolved(QUrl(href.trimmed(), QUrl::StrictMode));
    if (!url.isValid()) {
        return QString();
    }
    return url.path(QUrl::FullyDecoded);
}

QString DavXml::encodedPath(const QString &path)
{
    QUrl url;
    url.setPath(path, QUrl::DecodedMode);
    return url.path(QUrl::FullyEncoded);
}

QString DavXml::escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

bool DavXml::parseMultiStatus(const QByteArray &body, const QUrl &base, DavMultiStatus *result, QString *error)
{
    QXmlStreamReader xml(body);
    DavMultiStatus parsed;
    if (!xml.readNextStartElement() || !is(xml, davNs(), QLatin1String("multistatus"))) {
        if (error) {
            *error = xml.hasError() ? QStringLiteral("the answer is not well-formed XML (%1)").arg(xml.errorString())
                                    : QStringLiteral("the answer is no WebDAV multi-status");
        }
        return false;
    }
    while (xml.readNextStartElement()) {
        if (is(xml, davNs(), QLatin1String("response"))) {
            DavResource resource = readResponse(xml, base);
            if (!resource.path.isEmpty()) {
                parsed.resources.append(resource);
            }
        } else if (is(xml, davNs(), QLatin1String("sync-token"))) {
            parsed.syncToken = text(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    // Reading to the end catches a body cut after the last complete element.
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::NoError) {
        if (error) {
            *error = QStringLiteral("the answer is not well-formed XML (%1, line %2)").arg(xml.errorString()).arg(xml.lineNumber());
        }
        return false;
    }
    *result = parsed;
    return true;
}

QStringList DavXml::errorConditions(const QByteArray &body)
{
    QStringList conditions;
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || !is(xml, davNs(), QLatin1String("error"))) {
        return conditions;
    }
    while (xml.readNextStartElement()) {
        conditions << xml.namespaceUri().toString() + QLatin1Char('|') + xml.name().toString();
        xml.skipCurrentElement();
    }
    return conditions;
}
