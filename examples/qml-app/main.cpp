/*
 * Starts a QML program from a main document in its resources, with an added import path, and runs
 * its event loop.
 */
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral(LX6PEOPLE_QML_DIR));
    engine.load(QUrl(QStringLiteral("qrc:/qmlapp/Main.qml")));
    // The engine has no root object when loading failed, so the program ends with 1.
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    return app.exec();
}
