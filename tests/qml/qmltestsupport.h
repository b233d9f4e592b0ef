#ifndef SOREVAN_TEST_QMLTESTSUPPORT_H
#define SOREVAN_TEST_QMLTESTSUPPORT_H

// Helpers for the QML module's tests: engines that import the module from
// the build tree, and components made from QML text.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

namespace QmlTestSupport
{
/// An engine that finds "org.xol.people" where the build tree puts it.
inline void useBuildModule(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral(SOREVAN_BUILD_QML_DIR));
}

/// The object made from @p qml, or null with the errors reported as a warning.
inline std::unique_ptr<QObject> create(QQmlEngine *engine, const QByteArray &qml)
{
    QQmlComponent component(engine);
    component.setData(qml, QUrl(QStringLiteral("file:///qmltest/inline.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning().noquote() << component.errorString();
    }
    return object;
}
}

#endif
