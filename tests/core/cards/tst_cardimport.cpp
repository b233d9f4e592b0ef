// The import of vCard files that every program shares, over the real vCard
// source of the build tree: what is present (by UID, by content, in another
// form) is never written twice, also when another process imports the same
// cards at the same time or moments before this process's source has seen
// them; a canceled import and a killed one leave whole cards only; a card's
// UID read straight from its line agrees with the vCard reader.

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <cardimport.h>
#include <cardimportindex_p.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <vcardconverter.h>
#include <vcardreader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace Sorevan;

namespace
{
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray card(const QByteArray &name, const QByteArray &more = QByteArray())
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\n" + more + "END:VCARD\r\n";
}

/// @p count cards, every other with a UID, each with @p padding bytes of note.
QByteArray exportOf(int count, const QByteArray &tag, int padding = 0)
{
    QByteArray all;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray more = "EMAIL:" + tag + n + "@example.org\r\n";
        if (i % 2 == 0) {
            more += "UID:" + tag + "-" + n + "\r\n";
        }
        if (padding > 0) {
            more += "NOTE:" + QByteArray(padding, 'x') + "\r\n";
        }
        all += card(tag + " " + n, more);
    }
    return all;
}

/// What a program written on the framework would see as a whole card: one
/// card, read without a problem, ending where a card ends.
bool isWholeCard(const QByteArray &text)
{
    if (!text.endsWith("END:VCARD\r\n")) {
        return false;
    }
    VyContacts::VCardReader reader(text);
    VyContacts::Addressee card;
    return reader.next(card) && reader.problem() == VyContacts::VCardReader::NoProblem && !card.isEmpty();
}
}

class CardImportTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QTemporaryDir m_outside;
    QString m_contacts;
    QString m_own;
    // Held for the whole test, as a program holds its source's cards.
    QSharedPointer<AllContactsMonitor> m_monitor;

    QStringList ownFiles() const { return QDir(m_own).entryList(QDir::Files | QDir::Hidden); }

    QString exportFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_outside.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    QProcess *startCliImport(const QString &file)
    {
        auto *p = new QProcess(this);
        p->start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("import"), file});
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_outside.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        m_contacts = m_data.path() + QStringLiteral("/sorevanvcard");
        m_own = m_contacts + QStringLiteral("/own");
        QVERIFY(QDir().mkpath(m_contacts));
        BasePersonsDataSource *source = PersonPluginManager::dataSource(QStringLiteral("vcard"));
        QVERIFY(source);
        m_monitor = source->allContactsMonitor();
        QTRY_VERIFY(m_monitor->isInitialFetchComplete());
    }

    void init()
    {
        QDir(m_own).removeRecursively();
        // The source follows: nothing of an earlier case counts as present.
        const QString ownUris = QStringLiteral("vcard:/") + m_own;
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(m_monitor->contacts().keyBegin(), m_monitor->contacts().keyEnd(),
                                              [&](const QString &uri) {
                                                  return uri.startsWith(ownUris);
                                              }),
                                 20000);
    }

    void uidAsTheReaderReadsIt_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray begin = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n";
        QTest::newRow("plain") << begin + "UID:abc-1\r\nEND:VCARD\r\n";
        QTest::newRow("lower case, LF only") << QByteArray("begin:vcard\nversion:3.0\nfn:A\nuid: abc-2 \nend:vcard\n");
        QTest::newRow("none") << begin + "END:VCARD\r\n";
        QTest::newRow("the first of two") << begin + "UID:first\r\nUID:second\r\nEND:VCARD\r\n";
        QTest::newRow("only the first card's") << begin + "END:VCARD\r\n" + begin + "UID:other\r\nEND:VCARD\r\n";
        QTest::newRow("folded") << begin + "UID:abc\r\n -folded\r\nEND:VCARD\r\n";
        QTest::newRow("escaped") << begin + "UID:a\\,b\\;c\r\nEND:VCARD\r\n";
        QTest::newRow("with a parameter") << begin + "UID;VALUE=text:abc-3\r\nEND:VCARD\r\n";
        QTest::newRow("in a group") << begin + "item1.UID:abc-4\r\nEND:VCARD\r\n";
        QTest::newRow("not ASCII") << begin + "UID:\xc3\xa4-5\r\nEND:VCARD\r\n";
        QTest::newRow("a UID line inside a quoted-printable value")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:one=\r\nUID:not-a-uid\r\nEND:VCARD\r\n");
        QTest::newRow("quoted-printable UID") << QByteArray(
            "BEGIN:VCARD\r\nVERSION:2.1\r\nUID;ENCODING=QUOTED-PRINTABLE:a=3Db\r\nEND:VCARD\r\n");
        QTest::newRow("a quoted parameter with a colon") << begin + "X-A;LABEL=\"x:UID:y\":z\r\nUID:abc-6\r\nEND:VCARD\r\n";
        QTest::newRow("cut short") << begin + "UID:abc-7\r\n";
        QTest::newRow("junk before the card") << "UID:junk\r\n" + begin + "UID:abc-8\r\nEND:VCARD\r\n";
        QTest::newRow("an embedded card first")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nAGENT:\r\nBEGIN:VCARD\r\nUID:agent\r\nEND:VCARD\r\nUID:outer\r\nEND:VCARD\r\n");
    }

    void uidAsTheReaderReadsIt()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(CardImportIndex::uidOfCard(text), VyContacts::VCardConverter().parseVCard(text).uid().trimmed());
    }

    // Run in slices from the event loop: progress after every card, one
    // finished(); the same export again adds nothing; a card present in
    // another form (a hand-written 2.1 file) counts as present.
    void importsOnceAndFindsWhatIsPresent()
    {
        const QByteArray hand = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Hand;Written\r\nFN:Written Hand\r\nEND:VCARD\r\n";
        QVERIFY(writeFile(m_contacts + QStringLiteral("/hand.vcf"), hand));
        QTRY_COMPARE(m_monitor->contacts().size(), 1);
        const QString file = exportFile(QStringLiteral("first.vcf"), exportOf(40, "First") + hand);

        CardImport import;
        QVERIFY(import.addFile(file));
        QSignalSpy progress(&import, &CardImport::progress);
        QSignalSpy finished(&import, &CardImport::finished);
        import.start();
        QVERIFY(import.isRunning());
        QVERIFY(finished.wait(30000));
        QCOMPARE(progress.size(), 41);
        QCOMPARE(progress.last().at(0).toInt(), 41);
        QCOMPARE(progress.last().at(1).toLongLong(), progress.last().at(2).toLongLong());
        QCOMPARE(import.count(CardImportOutcome::Imported), 40);
        QCOMPARE(import.count(CardImportOutcome::Skipped), 1);
        QCOMPARE(import.outcomes().last().uri(), QStringLiteral("vcard:/") + m_contacts + QStringLiteral("/hand.vcf"));
        QVERIFY(import.errors().isEmpty());
        QCOMPARE(ownFiles().size(), 40);
        QVERIFY(ownFiles().contains(QStringLiteral("First-0.vcard")));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!import.isRunning() && import.isFinished());
        QVERIFY(import.changeId() > 0);

        CardImport again;
        QVERIFY(again.addFile(file));
        QVERIFY(again.exec());
        QCOMPARE(again.count(CardImportOutcome::Imported), 0);
        QCOMPARE(again.count(CardImportOutcome::Skipped), 41);
        QCOMPARE(ownFiles().size(), 40);
        // Nothing written, nothing to take back.
        QCOMPARE(again.changeId(), 0);
        QFile::remove(m_contacts + QStringLiteral("/hand.vcf"));
    }

    // The import is one change of the journal; taken back by another
    // program (as `sorevan-people undo` after a restart), its cards go to the
    // trash, whole, and the cards that were there stay.
    void undoMovesTheImportToTheTrash()
    {
        const QString file = exportFile(QStringLiteral("undo.vcf"), exportOf(6, "Undo"));
        CardImport import;
        QVERIFY(import.addFile(file));
        QVERIFY(import.exec());
        QCOMPARE(import.count(CardImportOutcome::Imported), 6);
        const PersonChange change = PersonManager::instance()->change(import.changeId());
        QCOMPARE(change.kind(), PersonChange::CardImport);
        QStringList recorded;
        for (const CardStep &step : change.cards()) {
            recorded << step.contactUri;
        }
        QStringList written = import.changedContacts();
        recorded.sort();
        written.sort();
        QCOMPARE(recorded, written);

        QProcess undo;
        undo.start(QStringLiteral(SOREVAN_PEOPLE_BIN),
                   {QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("undo"), QString::number(import.changeId())});
        QVERIFY(undo.waitForFinished(30000));
        QVERIFY2(undo.exitCode() == 0, undo.readAllStandardError().constData());
        QVERIFY(ownFiles().isEmpty());
        QStringList trashed;
        for (const TrashedCard &card : PersonManager::instance()->trashedCards()) {
            trashed << card.contactUri;
        }
        for (const QString &uri : std::as_const(written)) {
            QVERIFY2(trashed.contains(uri), qPrintable(uri));
        }
    }

    // Another program imported the same cards a moment ago and this
    // process's source has not yet seen the files (its directory watch is
    // not served while this runs): still nothing twice, without UID either.
    void cardsAnotherProgramJustWroteArePresent()
    {
        const QString file = exportFile(QStringLiteral("stale.vcf"), exportOf(30, "Stale"));
        QProcess *cli = startCliImport(file);
        QVERIFY(cli->waitForFinished(60000));
        QCOMPARE(cli->exitCode(), 0);
        QCOMPARE(ownFiles().size(), 30);
        CardImport import;
        QVERIFY(import.addFile(file));
        QVERIFY(import.exec());
        QCOMPARE(import.count(CardImportOutcome::Skipped), 30);
        QCOMPARE(ownFiles().size(), 30);
    }

    // This process and another one import the same export at the same time: they take turns, each card is written once.
    void importsAtTheSameTimeTakeTurns()
    {
        const QString file = exportFile(QStringLiteral("both.vcf"), exportOf(400, "Both"));
        CardImport import;
        QVERIFY(import.addFile(file));
        QSignalSpy finished(&import, &CardImport::finished);
        QProcess *cli = startCliImport(file);
        QVERIFY(cli->waitForStarted());
        import.start();
        QVERIFY(finished.wait(60000));
        QVERIFY(cli->waitForFinished(60000));
        QVERIFY2(cli->exitCode() == 0, cli->readAllStandardError().constData());
        QVERIFY(import.errors().isEmpty());
        QCOMPARE(ownFiles().size(), 400);
        const QByteArray said = cli->readAllStandardOutput();
        // Between them, every card once.
        const int byCli = said.mid(said.indexOf("imported ") + 9).split(',').first().toInt();
        QCOMPARE(byCli + import.count(CardImportOutcome::Imported), 400);
    }

    // Canceled mid-way: it stops between two cards; what it wrote is whole, flushed and reported.
    void cancelLeavesWholeCards()
    {
        const QString file = exportFile(QStringLiteral("cancel.vcf"), exportOf(3000, "Cancel", 2000));
        CardImport import;
        QVERIFY(import.addFile(file));
        QSignalSpy finished(&import, &CardImport::finished);
        connect(&import, &CardImport::progress, &import, [&import](int cards) {
            if (cards == 120) {
                import.cancel();
            }
        });
        import.start();
        QVERIFY(finished.wait(60000));
        QVERIFY(import.wasCanceled());
        QCOMPARE(import.outcomes().size(), 120);
        QCOMPARE(import.count(CardImportOutcome::Imported), 120);
        const QStringList files = ownFiles();
        QCOMPARE(files.size(), 120);
        for (const QString &name : files) {
            QVERIFY2(isWholeCard(readFile(m_own + QLatin1Char('/') + name)), qPrintable(name));
        }
        const QStringList changed = import.changedContacts();
        QCOMPARE(QSet<QString>(changed.begin(), changed.end()).size(), 120);
    }

    // An import killed while it writes large cards leaves no card half written under its name.
    void killedImportLeavesWholeCards()
    {
        const QString file = exportFile(QStringLiteral("killed.vcf"), exportOf(1500, "Killed", 60000));
        QProcess *cli = startCliImport(file);
        QVERIFY(cli->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(ownFiles().size() > 50, 60000);
        ::kill(pid_t(cli->processId()), SIGKILL);
        QVERIFY(cli->waitForFinished(10000));
        const QStringList files = ownFiles();
        QVERIFY2(files.size() < 1500, "the import ended before it could be killed");
        for (const QString &name : files) {
            QVERIFY2(isWholeCard(readFile(m_own + QLatin1Char('/') + name)), qPrintable(name));
        }
        // Run again, it completes what the killed one left.
        CardImport rest;
        QVERIFY(rest.addFile(file));
        QVERIFY(rest.exec());
        QCOMPARE(rest.count(CardImportOutcome::Imported) + int(files.size()), 1500);
        QCOMPARE(ownFiles().size(), 1500);
    }
};

QTEST_GUILESS_MAIN(CardImportTest)
#include "tst_cardimport.moc"
