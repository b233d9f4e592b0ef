// sorevan-contacts over a persons database that cannot be used: the window
// says so and what to do, offers nothing that would fail, shows the cards,
// and leaves the file exactly as it was.

#include <contactswindow.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace
{
bool write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class SorevanContactsDatabaseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

private Q_SLOTS:
    void damagedDatabaseIsShownAndLeftAlone()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        const QString cards = m_data.filePath(QStringLiteral("sorevanvcard"));
        for (const char *name : {"ada1", "ada2"}) {
            QVERIFY(write(cards + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".vcf"),
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nEND:VCARD\r\n"));
        }
        // What a truncated copy or another program's file leaves: not a database.
        const QString database = m_data.filePath(QStringLiteral("sorevan/persondb"));
        const QByteArray damaged = QByteArray("SQLite format 3") + QByteArray(4000, '\x7f');
        QVERIFY(write(database, damaged));

        ContactsWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.startLoading();
        QTRY_VERIFY(window.isLoaded());

        QLabel *banner = window.databaseBanner();
        QVERIFY(banner->isVisible());
        QVERIFY(banner->text().contains(database));
        QVERIFY(banner->text().contains(QStringLiteral("move the file away")));
        // The cards show; what would change merges is not offered.
        QCOMPARE(window.personsView()->model()->rowCount(), 2);
        window.personsView()->setCurrentIndex(window.personsView()->model()->index(0, 0));
        auto *tools = window.findChild<QToolBar *>(QStringLiteral("mainToolBar"));
        QVERIFY(!tools->widgetForAction(window.mergeAction())->isEnabled());
        QVERIFY(!window.splitAction()->isEnabled());
        QVERIFY(!window.undoAction()->isEnabled());
        QVERIFY(!window.historyAction()->isEnabled());
        QVERIFY(window.importAction()->isEnabled());
        QCOMPARE(readAll(database), damaged);
    }
};

QTEST_MAIN(SorevanContactsDatabaseTest)
#include "tst_sorevancontactsdatabase.moc"
