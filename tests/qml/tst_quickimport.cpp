// The Qt Quick address book imports vCard files: those given on its
// command line (the program itself, run twice on one export: the second
// run adds nothing), and in its window the import says what it did in the
// snackbar, its Undo takes the cards away again, and the Import button
// opens the file dialog.

#include "qmltestsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace
{
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray card(const QByteArray &name, const QByteArray &more = QByteArray())
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\n" + more + "END:VCARD\r\n";
}

const QByteArray present = card("Grace Hopper", "EMAIL:grace@navy.example\r\n");
// One card is there already, the others are new (one with a UID, one without).
const QByteArray exported =
    present + card("Ada Lovelace", "UID:ada-1\r\nEMAIL:ada@engine.example\r\n") + card("Alan Turing", "EMAIL:alan@bletchley.example\r\n");

QStringList ownFiles(const QString &data)
{
    return QDir(data + QStringLiteral("/sorevanvcard/own")).entryList(QDir::Files);
}
}

class TestQuickImport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QTemporaryDir m_outside;
    QString m_export;

    QQuickItem *item(QQuickWindow *window, const QString &objectName) const
    {
        QList<QQuickItem *> pending {window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (item->objectName() == objectName) {
                return item;
            }
            pending << item->childItems();
        }
        return nullptr;
    }

    void click(QQuickWindow *window, QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static QString seededDataDirectory(const QTemporaryDir &dir)
    {
        const QString contacts = dir.path() + QStringLiteral("/sorevanvcard");
        return QDir().mkpath(contacts) && writeFile(contacts + QStringLiteral("/grace.vcf"), present) ? dir.path() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_outside.isValid());
        QVERIFY(!seededDataDirectory(m_data).isEmpty());
        m_export = m_outside.filePath(QStringLiteral("export.vcf"));
        QVERIFY(writeFile(m_export, exported));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
    }

    // The window given files at the start, as the program does with its command line.
    void windowSaysWhatTheImportDidAndUndoes()
    {
        QQmlApplicationEngine engine;
        QmlTestSupport::useBuildModule(&engine);
        engine.setInitialProperties({{QStringLiteral("filesToImport"), QStringList {m_export}}});
        engine.load(QUrl(QStringLiteral("qrc:/sorevan-people-quick/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window && QTest::qWaitForWindowExposed(window));

        QQuickItem *text = item(window, QStringLiteral("snackbarText"));
        QVERIFY(text);
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), QStringLiteral("Imported 2 contacts, 1 present already"), 20000);
        QCOMPARE(ownFiles(m_data.path()).size(), 2);
        QVERIFY(ownFiles(m_data.path()).contains(QStringLiteral("ada-1.vcard")));
        QVERIFY(window->property("ready").toBool());

        click(window, item(window, QStringLiteral("undoButton")));
        QTRY_VERIFY(text->property("text").toString().startsWith(QLatin1String("Undone: ")));
        QVERIFY(ownFiles(m_data.path()).isEmpty());
        QVERIFY(QFile::exists(m_data.filePath(QStringLiteral("sorevanvcard/grace.vcf"))));

        // The toolbar's Import opens the file dialog.
        QObject *dialog = window->findChild<QObject *>(QStringLiteral("importDialog"));
        QVERIFY(dialog);
        QVERIFY(!dialog->property("visible").toBool());
        click(window, item(window, QStringLiteral("importButton")));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(dialog, "close");
    }

    // The program run twice on the same export: the cards once, the second run adds nothing.
    void programImportsFilesOnItsCommandLine()
    {
        QTemporaryDir data;
        const QString dir = seededDataDirectory(data);
        QVERIFY(!dir.isEmpty());
        for (int run = 0; run < 2; ++run) {
            const QString shot = m_outside.filePath(QStringLiteral("import-%1.png").arg(run));
            QProcess program;
            // The screenshot is taken once the persons are listed and the import is over.
            program.start(QStringLiteral(SOREVAN_PEOPLE_QUICK),
                          {QStringLiteral("--data-dir"), dir, QStringLiteral("--screenshot"), shot, m_export});
            QVERIFY(program.waitForFinished(60000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
            QVERIFY(QFile::exists(shot));
            QCOMPARE(ownFiles(dir).size(), 2);
        }
    }
};

QTEST_MAIN(TestQuickImport)
#include "tst_quickimport.moc"
