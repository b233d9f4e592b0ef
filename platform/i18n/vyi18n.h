#ifndef SOREVAN_VYI18N_H
#define SOREVAN_VYI18N_H

#include "lx6i18n_export.h"

#include <QString>
#include <QStringList>

#include <type_traits>

/**
 * Translation of user-visible texts through gettext catalogues.
 *
 * A text is looked up in the catalogue of its translation domain, optionally
 * with a context that tells translators where it is used, and its positional
 * placeholders %1 to %99 are then replaced by the arguments. Without a
 * translation the source text is used.
 *
 * Code that defines TRANSLATION_DOMAIN before including this header can use
 * the short forms i18n(text, args...) and i18nc(context, text, args...), and
 * for texts with a number i18np(singular, plural, n, args...) and
 * i18ncp(context, singular, plural, n, args...), where %1 is the number and
 * the catalogue's plural rule picks the form (German, like English, has two;
 * other languages have one to six).
 *
 * Catalogues are looked up below the installation's locale directory, found
 * relative to this library (so any install prefix works), or, in a build tree,
 * below the build's own; setLocaleDirectory() names another one.
 */
namespace VyI18n
{
/// The translation of @p text in @p domain (with @p context when not null), or @p text itself.
LX6I18N_EXPORT QString translate(const char *domain, const char *context, const char *text);

/**
 * The form of @p singular / @p plural for the number @p n in @p domain (with
 * @p context when not null), by the catalogue's plural rule; without a
 * translation @p singular for n == 1, else @p plural.
 */
LX6I18N_EXPORT QString translatePlural(const char *domain, const char *context, const char *singular, const char *plural, qint64 n);

/// Replaces %1..%99 in @p text by @p args in one pass; placeholders without an argument stay.
LX6I18N_EXPORT QString substitute(const QString &text, const QStringList &args);

/// Binds @p domain to the catalogues below @p localeDir (by default the installed locale directory).
LX6I18N_EXPORT void setLocaleDirectory(const char *domain, const QString &localeDir);

namespace Detail
{
inline QString toArg(const QString &s)
{
    return s;
}
inline QString toArg(const char *s)
{
    return QString::fromUtf8(s);
}
inline QString toArg(QChar c)
{
    return QString(c);
}
inline QString toArg(QLatin1String s)
{
    return QString(s);
}
template<typename T>
inline std::enable_if_t<std::is_arithmetic_v<T>, QString> toArg(T value)
{
    return QString::number(value);
}
}

template<typename... Args>
QString translateWithArgs(const char *domain, const char *context, const char *text, const Args &...args)
{
    const QString translated = translate(domain, context, text);
    if constexpr (sizeof...(Args) == 0) {
        return translated;
    } else {
        return substitute(translated, QStringList {Detail::toArg(args)...});
    }
}

template<typename... Args>
QString translatePluralWithArgs(const char *domain, const char *context, const char *singular, const char *plural, qint64 n,
                                const Args &...args)
{
    return substitute(translatePlural(domain, context, singular, plural, n), QStringList {QString::number(n), Detail::toArg(args)...});
}
}

/// The form of @p singular / @p plural for @p n, translated in @p domain; %1 is @p n, %2... are @p args.
template<typename... Args>
inline QString vyi18ndp(const char *domain, const char *singular, const char *plural, qint64 n, const Args &...args)
{
    return VyI18n::translatePluralWithArgs(domain, nullptr, singular, plural, n, args...);
}

/// vyi18ndp() with a @p context.
template<typename... Args>
inline QString vyi18ndcp(const char *domain, const char *context, const char *singular, const char *plural, qint64 n, const Args &...args)
{
    return VyI18n::translatePluralWithArgs(domain, context, singular, plural, n, args...);
}

/// @p text translated in @p domain, with its placeholders replaced by @p args.
template<typename... Args>
inline QString vyi18nd(const char *domain, const char *text, const Args &...args)
{
    return VyI18n::translateWithArgs(domain, nullptr, text, args...);
}

/// @p text with @p context translated in @p domain, with its placeholders replaced by @p args.
template<typename... Args>
inline QString vyi18ndc(const char *domain, const char *context, const char *text, const Args &...args)
{
    return VyI18n::translateWithArgs(domain, context, text, args...);
}

#ifdef TRANSLATION_DOMAIN
template<typename... Args>
inline QString i18n(const char *text, const Args &...args)
{
    return vyi18nd(TRANSLATION_DOMAIN, text, args...);
}
template<typename... Args>
inline QString i18nc(const char *context, const char *text, const Args &...args)
{
    return vyi18ndc(TRANSLATION_DOMAIN, context, text, args...);
}
template<typename... Args>
inline QString i18np(const char *singular, const char *plural, qint64 n, const Args &...args)
{
    return vyi18ndp(TRANSLATION_DOMAIN, singular, plural, n, args...);
}
template<typename... Args>
inline QString i18ncp(const char *context, const char *singular, const char *plural, qint64 n, const Args &...args)
{
    return vyi18ndcp(TRANSLATION_DOMAIN, context, singular, plural, n, args...);
}
#endif

#endif
