#ifndef VYFILEUTILS_H
#define VYFILEUTILS_H

#include "lx6coreaddons_export.h"

#include <QString>
#include <QUrl>

/// Helpers for working with file names.
namespace VyFileUtils
{
/**
 * Returns a name for a new file in the local directory @p baseURL that no
 * entry there has yet (files, directories, hidden entries and dangling links
 * all count; names are compared without regard to case, so the result is
 * also safe on case-insensitive file systems).
 *
 * @p oldName is returned unchanged while it is free. Otherwise a number is
 * put between its stem and its extension, the smallest one that gives a free
 * name: "contact.vcard" gives "contact 1.vcard", then "contact 2.vcard".
 * A name that already ends in such a number counts on from it: "contact
 * 4.vcard" gives "contact 5.vcard", not "contact 4 1.vcard".
 *
 * The extension is the text from the last dot, when that dot is neither the
 * first nor the last character and the text after it holds no spaces; a
 * ".tar" before it belongs to it ("archive.tar.gz" gives "archive
 * 1.tar.gz"). So ".bashrc", "README" and "Dr. Who" have no extension and get
 * the number at the end.
 *
 * Returns an empty string, with a log line, when @p baseURL is not a local
 * file URL or @p oldName is empty or holds a separator. The name is free when
 * chosen; create the file exclusively (QIODevice::NewOnly) if others may
 * write into the directory at the same time.
 */
LX6COREADDONS_EXPORT QString suggestName(const QUrl &baseURL, const QString &oldName);
}

#endif
