// The Qt Quick address book's own QML, driven by Qt Quick Test with key
// and mouse events, over the demo data the command-line tool writes and a
// few cards of our own, through the plugins programs get.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;

    void writeCard(const QString &name, const QByteArray &card)
    {
        QFile file(m_data.filePath(QStringLiteral("sorevanvcard/extra/") + name));
        if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size()) {
            qFatal("cannot write the test card %s", qPrintable(file.fileName()));
        }
    }

public Q_SLOTS:
    void applicationAvailable()
    {
        QProcess demo;
        demo.start(QStringLiteral(SOREVAN_PEOPLE_TOOL), {QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("demo")});
        if (!demo.waitForFinished(60000) || demo.exitCode() != 0) {
            qFatal("the demo data could not be written");
        }
        // The demo merges its duplicates: one split again is left to suggest.
        QProcess split;
        split.start(QStringLiteral(SOREVAN_PEOPLE_TOOL),
                    {QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("unmerge"), QStringLiteral("sorevan://1")});
        if (!split.waitForFinished(60000) || split.exitCode() != 0) {
            qFatal("the demo person could not be split");
        }
        QDir().mkpath(m_data.filePath(QStringLiteral("sorevanvcard/extra")));
        // A contact known only by its number, and a name too long for a phone.
        writeCard(QStringLiteral("number.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:+49 171 5550000\r\nTEL:+49 171 5550000\r\nEND:VCARD\r\n");
        writeCard(QStringLiteral("long.vcf"),
                  "BEGIN:VCARD\r\nVERSION:3.0\r\n"
                  "FN:Maximiliana Wilhelmina Theodora von Hohenzollern-Sigmaringen\r\n"
                  "EMAIL:maximiliana@example.org\r\nEND:VCARD\r\n");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // The tests read the cards the app writes.
        qputenv("QML_XHR_ALLOW_FILE_READ", "1");
        // The plugins programs get (vCard source, e-mail and phone actions), and Qt's own.
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral(SOREVAN_BUILD_QML_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("dataDirectory"), m_data.path());
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_quickapp, Setup)

#include "tst_quickapp.moc"
