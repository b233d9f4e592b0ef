// sorevan-contacts over a persons database another program holds: the window
// says it is busy, offers nothing that would fail, and once the other program
// lets go it shows the stored merges and offers everything again, by itself.
// A test of its own: the persons database is opened once per process.

#include <contactswindow.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <iostream>
#include <string>

namespace
{
bool write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}
}

class SorevanContactsBusyTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

private Q_SLOTS:
    void busyDatabaseIsWaitedFor()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        const QString cards = m_data.filePath(QStringLiteral("sorevanvcard"));
        QVERIFY(write(cards + QStringLiteral("/ada.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nEND:VCARD\r\n"));
        QVERIFY(write(cards + QStringLiteral("/grace.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Grace Hopper\r\nEND:VCARD\r\n"));
        const QString database = m_data.filePath(QStringLiteral("sorevan/persondb"));
        QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));

        // A real second program holds the file's lock for longer than the busy timeout.
        QProcess locker;
        locker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--locker"), database});
        QVERIFY(locker.waitForStarted());
        QVERIFY(locker.waitForReadyRead(10000));
        QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));

        ContactsWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.startLoading();
        QTRY_VERIFY_WITH_TIMEOUT(window.isLoaded(), 20000);

        QLabel *banner = window.databaseBanner();
        QVERIFY(banner->isVisible());
        QVERIFY2(banner->text().contains(QStringLiteral("busy")), qPrintable(banner->text()));
        QVERIFY(!banner->text().contains(QStringLiteral("move the file away")));
        QCOMPARE(window.personsView()->model()->rowCount(), 2);
        window.personsView()->setCurrentIndex(window.personsView()->model()->index(0, 0));
        QVERIFY(!window.mergeAction()->isEnabled());
        QVERIFY(!window.historyAction()->isEnabled());

        // The other program lets go: the window follows without being asked.
        locker.write("\n");
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(10000));
        QCOMPARE(locker.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 20000);
        QVERIFY(window.historyAction()->isEnabled());
        QTRY_VERIFY(window.mergeAction()->isEnabled());
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--locker") == 0) {
        QCoreApplication app(argc, argv);
        // Holds an exclusive lock on the database until a line arrives on stdin.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        holder.setDatabaseName(QString::fromLocal8Bit(argv[2]));
        if (!holder.open() || !QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            return 1;
        }
        std::cout << "locked" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        return 0;
    }
    QApplication app(argc, argv);
    SorevanContactsBusyTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sorevancontactsbusy.moc"
