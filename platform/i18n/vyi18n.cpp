/*
 * Looks up user-visible strings in gettext catalogues and fills numbered placeholders in them. A
 * lookup first makes sure its domain is bound to a catalogue directory, then asks gettext and
 * decodes the answer as UTF-8; without a domain it returns the source text. The record of bound
 * domains is shared by lookups and setLocaleDirectory() under one mutex, so a directory set
 * explicitly is not replaced by the default. Placeholder substitution is a separate step that the
 * lookups do not perform.
 */
#include "vyi18n.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <dlfcn.h>
#include <libintl.h>

namespace
{
QMutex &bindMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QByteArray, QString> &boundDomains()
{
    static QHash<QByteArray, QString> domains;
    return domains;
}

// Callers must hold bindMutex(), since this writes the shared map. The codeset is forced to UTF-8
// because the lookups decode with fromUtf8() whatever the locale's own encoding is.
void bindDomain(const char *domain, const QString &dir)
{
    bindtextdomain(domain, QFile::encodeName(dir).constData());
    bind_textdomain_codeset(domain, "UTF-8");
    boundDomains().insert(QByteArray(domain), dir);
}

/**
 * The locale directory of the installation this library was loaded from
 * (found relative to the library, so that any prefix works); in a build tree,
 * where there is none, the build's own.
 */
QString defaultLocaleDirectory()
{
    static const QString dir = [] {
        Dl_info info;
        // The address of a function in this library makes dladdr() report this library's path, not
        // the executable's.
        if (dladdr(reinterpret_cast<void *>(&defaultLocaleDirectory), &info) != 0 && info.dli_fname) {
            const QString libDir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
            const QString installed = QDir::cleanPath(libDir + QLatin1Char('/') + QLatin1String(LX6_LOCALE_FROM_LIBDIR));
            if (QFileInfo(installed).isDir()) {
                return installed;
            }
        }
        if (QFileInfo(QString::fromUtf8(LX6_BUILD_LOCALE_DIR)).isDir()) {
            return QString::fromUtf8(LX6_BUILD_LOCALE_DIR);
        }
        return QString::fromUtf8(LX6_LOCALE_DIR);
    }();
    return dir;
}

void ensureBound(const char *domain)
{
    // Check and bind happen under one lock; otherwise a directory set between them could be
    // overwritten by the default.
    QMutexLocker lock(&bindMutex());
    if (!boundDomains().contains(QByteArray(domain))) {
        bindDomain(domain, defaultLocaleDirectory());
    }
}
}

namespace VyI18n
{
void setLocaleDirectory(const char *domain, const QString &localeDir)
{
    if (!domain || !*domain) {
        return;
    }
    QMutexLocker lock(&bindMutex());
    bindDomain(domain, localeDir);
}

QString translate(const char *domain, const char *context, const char *text)
{
    // An empty msgid must not reach gettext, which would answer with the catalogue's header entry.
    if (!text || !*text) {
        return QString();
    }
    if (!domain || !*domain) {
        return QString::fromUtf8(text);
    }
    ensureBound(domain);
    if (context && *context) {
        // gettext's convention for a context: "context\004text".
        const QByteArray key = QByteArray(context) + '\004' + text;
        const char *found = dgettext(domain, key.constData());
        // gettext returns the very pointer it was given when it finds no translation, so comparing
        // addresses detects a miss; without this the context prefix would show up in the text.
        if (found == key.constData()) {
            return QString::fromUtf8(text);
        }
        return QString::fromUtf8(found);
    }
    return QString::fromUtf8(dgettext(domain, text));
}

QString translatePlural(const char *domain, const char *context, const char *singular, const char *plural, qint64 n)
{
    if (!singular || !plural) {
        return QString();
    }
    // gettext takes an unsigned long; a negative count reads as its magnitude.
    const unsigned long count = static_cast<unsigned long>(n < 0 ? -n : n);
    if (!domain || !*domain) {
        return QString::fromUtf8(count == 1 ? singular : plural);
    }
    ensureBound(domain);
    if (context && *context) {
        const QByteArray key = QByteArray(context) + '\004' + singular;
        const char *found = dngettext(domain, key.constData(), plural, count);
        // Only the singular carries the context prefix, so a miss that falls back to the plural
        // can be returned as it is.
        if (found == key.constData()) {
            return QString::fromUtf8(singular);
        }
        return QString::fromUtf8(found);
    }
    return QString::fromUtf8(dngettext(domain, singular, plural, count));
}

QString substitute(const QString &text, const QStringList &args)
{
    QString out;
    out.reserve(text.size() + 16 * args.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < n && text.at(i + 1).isDigit() && text.at(i + 1) != QLatin1Char('0')) {
            int number = text.at(i + 1).digitValue();
            int length = 2;
            if (i + 2 < n && text.at(i + 2).isDigit()) {
                number = number * 10 + text.at(i + 2).digitValue();
                length = 3;
            }
            if (number <= args.size()) {
                // Inserted arguments are not scanned again, so a "%1" inside an argument stays
                // literal.
                out += args.at(number - 1);
                // The loop's own increment covers the last character: for "%12", i advances by 2
                // here and 1 there.
                i += length - 1;
                continue;
            }
            if (length == 3 && number / 10 <= args.size()) {
                // "%12" with fewer than twelve arguments: take %1 followed by "2".
                out += args.at(number / 10 - 1);
                i += 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}
}
