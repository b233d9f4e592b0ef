// A card renamed or moved within the contacts tree keeps its person: the
// vCard source reports the move, the persons model has the persons database
// follow it, and the person's row keeps the contact throughout.

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Sorevan;

namespace
{
QByteArray card(const QByteArray &fn)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + fn + "\r\nEND:VCARD\r\n";
}
}

class TestVCardRenames : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QString m_cards;

    QString uri(const QString &relative) const { return QStringLiteral("vcard:/") + m_cards + QLatin1Char('/') + relative; }
    void write(const QString &relative, const QByteArray &data)
    {
        const QString path = m_cards + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), data.size());
    }
    void rename(const QString &from, const QString &to)
    {
        QCOMPARE(std::rename(QFile::encodeName(m_cards + QLatin1Char('/') + from).constData(),
                             QFile::encodeName(m_cards + QLatin1Char('/') + to).constData()),
                 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_cards = m_data.path() + QStringLiteral("/sorevanvcard");
        write(QStringLiteral("home/ann.vcf"), card("Ann Lee"));
        write(QStringLiteral("work/ann.vcf"), card("Ann Lee"));
        write(QStringLiteral("home/bob.vcf"), card("Bob Ray"));
        QDir().mkpath(m_cards + QStringLiteral("/archive/2024"));
        // Before the library paths point at our plugins only: the SQLite driver is a plugin too.
        PersonManager::instance(m_data.filePath(QStringLiteral("persondb")));
        TestSupport::useBuildPlugins();
    }

    void renamedAndMovedCardsKeepTheirPerson()
    {
        PersonsModel model;
        QTRY_VERIFY_WITH_TIMEOUT(model.isInitialized(), 10000);
        PersonManager *const db = PersonManager::instance();
        const QString person = db->mergeContacts({uri(QStringLiteral("home/ann.vcf")), uri(QStringLiteral("work/ann.vcf"))});
        QCOMPARE(person, QStringLiteral("sorevan://1"));
        QCOMPARE(model.rowCount(), 2);

        auto monitor = PersonPluginManager::dataSource(QStringLiteral("vcard"))->allContactsMonitor();
        QStringList reports;
        connect(monitor.data(), &AllContactsMonitor::contactRemoved, this, [&](const QString &u) {
            reports << QStringLiteral("removed ") + u.mid(m_cards.size() + 8);
        });
        connect(monitor.data(), &AllContactsMonitor::contactMoved, this, [&](const QString &a, const QString &b) {
            reports << QStringLiteral("moved %1 %2").arg(a.mid(m_cards.size() + 8), b.mid(m_cards.size() + 8));
        });
        connect(monitor.data(), &AllContactsMonitor::contactAdded, this, [&](const QString &u) {
            reports << QStringLiteral("added ") + u.mid(m_cards.size() + 8);
        });
        QSignalSpy topRowsInserted(&model, &QAbstractItemModel::rowsInserted);

        const auto contactsOfPerson = [&] {
            QStringList contacts = db->contactsForPersonUri(person);
            contacts.sort();
            return contacts;
        };
        const auto childCount = [&] {
            return model.rowCount(model.indexForPersonUri(person));
        };

        // Renamed in its directory.
        rename(QStringLiteral("home/ann.vcf"), QStringLiteral("home/ann-lee.vcf"));
        QTRY_COMPARE_WITH_TIMEOUT(
            reports,
            QStringList({QStringLiteral("removed home/ann.vcf"), QStringLiteral("moved home/ann.vcf home/ann-lee.vcf"),
                         QStringLiteral("added home/ann-lee.vcf")}),
            10000);
        QCOMPARE(contactsOfPerson(), QStringList({uri(QStringLiteral("home/ann-lee.vcf")), uri(QStringLiteral("work/ann.vcf"))}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(childCount(), 2);

        // Moved into another (nested) directory.
        reports.clear();
        rename(QStringLiteral("work/ann.vcf"), QStringLiteral("archive/2024/ann.vcf"));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 3, 10000);
        QCOMPARE(contactsOfPerson(), QStringList({uri(QStringLiteral("archive/2024/ann.vcf")), uri(QStringLiteral("home/ann-lee.vcf"))}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(childCount(), 2);

        // No person row came or went on the way: only the contacts' child rows moved.
        for (const QList<QVariant> &args : std::as_const(topRowsInserted)) {
            QVERIFY(args.at(0).value<QModelIndex>().isValid());
        }
        QCOMPARE(db->history(1).first().kind(), PersonChange::Rename);

        // Renamed over another card: that card's contact is gone, ours stays in the person.
        reports.clear();
        rename(QStringLiteral("home/ann-lee.vcf"), QStringLiteral("home/bob.vcf"));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 4, 10000);
        QCOMPARE(reports.first(), QStringLiteral("removed home/bob.vcf"));
        QCOMPARE(contactsOfPerson(), QStringList({uri(QStringLiteral("archive/2024/ann.vcf")), uri(QStringLiteral("home/bob.vcf"))}));
        QCOMPARE(model.rowCount(), 1);

        // Renamed to a name that is no card any more: a removal; the database keeps the row for it.
        reports.clear();
        rename(QStringLiteral("home/bob.vcf"), QStringLiteral("home/bob.vcf.bak"));
        QTRY_COMPARE_WITH_TIMEOUT(reports, QStringList({QStringLiteral("removed home/bob.vcf")}), 10000);
        QCOMPARE(childCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestVCardRenames)
#include "tst_vcardrenames.moc"
