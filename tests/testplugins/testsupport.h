#ifndef SOREVAN_TEST_TESTSUPPORT_H
#define SOREVAN_TEST_TESTSUPPORT_H

// Helpers shared by tests: driving the in-memory test source and pointing
// plugin discovery at the test plugins.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QVariantMap>

namespace TestSupport
{
/// Makes plugin discovery see only the test plugins of the build tree.
inline void useTestPlugins()
{
    QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT)});
}

/// Makes plugin discovery see only the plugins the build tree installs for programs.
inline void useBuildPlugins()
{
    QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR)});
}

inline void addContact(QObject *source, const QString &uri, const QVariantMap &properties)
{
    QMetaObject::invokeMethod(source, "addTestContact", Q_ARG(QString, uri), Q_ARG(QVariantMap, properties));
}

inline void changeContact(QObject *source, const QString &uri, const QVariantMap &properties)
{
    QMetaObject::invokeMethod(source, "changeTestContact", Q_ARG(QString, uri), Q_ARG(QVariantMap, properties));
}

inline void replaceContact(QObject *source, const QString &uri, const QVariantMap &properties)
{
    QMetaObject::invokeMethod(source, "replaceTestContact", Q_ARG(QString, uri), Q_ARG(QVariantMap, properties));
}

inline void removeContact(QObject *source, const QString &uri)
{
    QMetaObject::invokeMethod(source, "removeTestContact", Q_ARG(QString, uri));
}

/// Makes the source hold a contact without reporting it.
inline void addContactQuietly(QObject *source, const QString &uri, const QVariantMap &properties)
{
    QMetaObject::invokeMethod(source, "addTestContactQuietly", Q_ARG(QString, uri), Q_ARG(QVariantMap, properties));
}

/// Fills the source with @p count generated contacts ("<id>:/<prefix><7-digit n>") without reporting them.
inline void addContacts(QObject *source, int count, const QString &prefix)
{
    QMetaObject::invokeMethod(source, "addTestContacts", Q_ARG(int, count), Q_ARG(QString, prefix));
}

/// Makes the source forget every contact without reporting it.
inline void clearContacts(QObject *source)
{
    QMetaObject::invokeMethod(source, "clearTestContacts");
}

inline void completeFetch(QObject *source, bool success)
{
    QMetaObject::invokeMethod(source, "completeFetch", Q_ARG(bool, success));
}

inline void setCompleteOnCreation(QObject *source, bool complete, bool success = true)
{
    QMetaObject::invokeMethod(source, "setCompleteOnCreation", Q_ARG(bool, complete), Q_ARG(bool, success));
}

inline int intCall(QObject *source, const char *method)
{
    int result = -1;
    QMetaObject::invokeMethod(source, method, Q_RETURN_ARG(int, result));
    return result;
}

inline QVariantMap named(const QString &name, const QVariantMap &more = {})
{
    QVariantMap map = more;
    map.insert(QStringLiteral("name"), name);
    return map;
}
}

#endif
