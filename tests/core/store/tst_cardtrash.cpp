// Deleted cards kept in the trash and put back by undo, edits and imports
// taken back, across processes, and deletions cut short by a kill.

#include "storetestutil.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasourcev3.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace Sorevan;

namespace
{
QByteArray card(const QByteArray &name)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nEND:VCARD\r\n";
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

BasePersonsDataSourceV3 *loadVCardSource()
{
    QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
    for (const VyPluginMetaData &data : VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"))) {
        if (data.pluginId() == QLatin1String("VCardProvider")) {
            return qobject_cast<BasePersonsDataSourceV3 *>(VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(data).plugin);
        }
    }
    return nullptr;
}

class NoContacts : public AllContactsMonitor
{ };

// The vCard source with a kill at one step: a program stopped in the middle
// of a change of cards, at the worst moment.
class KillingSource : public BasePersonsDataSourceV3
{
public:
    KillingSource(BasePersonsDataSourceV3 *real, const QString &when)
        : m_real(real)
        , m_when(when)
    {
        m_real->setParent(this);
    }
    QString dataSourceId() override { return QStringLiteral("vcard"); }
    bool addContact(const QVariantMap &properties) override { return m_real->addContact(properties); }
    bool deleteContact(const QString &uri) override { return m_real->deleteContact(uri); }
    CardResult readCard(const QString &uri) override { return m_real->readCard(uri); }
    CardResult checkRemoval(const QString &uri) override { return m_real->checkRemoval(uri); }
    CardResult removeCard(const QString &uri, const QByteArray &expected) override
    {
        killAt(QStringLiteral("before-remove"));
        const CardResult result = m_real->removeCard(uri, expected);
        killAt(QStringLiteral("after-remove"));
        return result;
    }
    CardResult restoreCard(const QString &uri, const QByteArray &text) override
    {
        const CardResult result = m_real->restoreCard(uri, text);
        killAt(QStringLiteral("after-restore"));
        return result;
    }
    CardResult replaceCard(const QString &uri, const QByteArray &expected, const QByteArray &text) override
    {
        return m_real->replaceCard(uri, expected, text);
    }

protected:
    AllContactsMonitor *createAllContactsMonitor() override { return new NoContacts; }

private:
    void killAt(const QString &step)
    {
        if (step == m_when) {
            ::raise(SIGKILL);
        }
    }
    BasePersonsDataSourceV3 *m_real;
    QString m_when;
};

// Deletes cards and undoes at random until killed, saying "started" once
// a deletion is journalled.
int runChurn(const QString &dbPath, const QString &contacts, int cards, quint32 seed)
{
    PersonManager db(dbPath);
    QRandomGenerator random(seed);
    bool started = false;
    for (;;) {
        const QString file = contacts + QStringLiteral("/c%1.vcf").arg(random.bounded(cards));
        if (random.bounded(3) && QFile::exists(file)) {
            db.deleteContacts({QStringLiteral("vcard:/") + file});
        } else {
            db.undo();
        }
        if (!started && !db.history(1).isEmpty() && db.history(1).first().changesCards()) {
            started = true;
            std::cout << "started" << std::endl;
        }
    }
}

// A second program: "undo DB ID [KILL-STEP]", "delete DB URI KILL-STEP" or "churn DB DIR CARDS SEED".
int runChild(const QStringList &args)
{
    BasePersonsDataSourceV3 *real = loadVCardSource();
    if (!real) {
        std::cerr << "no vCard plugin" << std::endl;
        return 5;
    }
    PersonPluginManager::setAutoloadDataSourcePlugins(false);
    const QString step = args.value(3);
    PersonPluginManager::addDataSource(QStringLiteral("vcard"), step.isEmpty() ? real : new KillingSource(real, step));
    if (args.at(0) == QLatin1String("churn")) {
        return runChurn(args.at(1), args.at(2), args.at(3).toInt(), args.at(4).toUInt());
    }
    PersonManager db(args.at(1));
    PersonResult result;
    if (args.at(0) == QLatin1String("undo")) {
        result = db.undo(args.at(2).toLongLong());
    } else {
        result = db.deleteContacts({args.at(2)});
    }
    std::cout << result.text().toStdString() << std::endl;
    return result.isOk() ? 0 : 3;
}
}

class TestCardTrash : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QString m_contacts;
    QString m_dbPath;
    int m_round = 0;

    QString path(const QString &name) const { return m_contacts + QLatin1Char('/') + name; }
    static QString uri(const QString &path) { return QStringLiteral("vcard:/") + path; }

    // Runs the test program again as a second program on the same files.
    struct Child
    {
        int status = -1;
        bool crashed = false;
        QByteArray out;
    };
    Child child(const QStringList &args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), QStringList {QStringLiteral("--child")} + args);
        Child result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.status = process.exitCode();
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.out = process.readAllStandardOutput();
        return result;
    }

    QStringList trashFiles() const
    {
        return QDir(QFileInfo(m_dbPath).absolutePath() + QStringLiteral("/trash")).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_contacts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevanvcard");
        BasePersonsDataSourceV3 *source = loadVCardSource();
        QVERIFY(source);
        PersonPluginManager::setAutoloadDataSourcePlugins(false);
        PersonPluginManager::addDataSource(QStringLiteral("vcard"), source);
    }

    void init()
    {
        QDir(m_contacts).removeRecursively();
        QVERIFY(QDir().mkpath(m_contacts));
        // A database (and so a trash) of each test's own.
        m_dbPath = m_data.path() + QStringLiteral("/db%1/persondb").arg(++m_round);
        QVERIFY(QDir().mkpath(QFileInfo(m_dbPath).absolutePath()));
    }

    // A deleted card is kept byte for byte with its person; another program
    // undoes the deletion, putting the card back at its place and into its
    // person, and a redo deletes it again.
    void deleteKeepsTheCardAndUndoPutsItBack()
    {
        const QByteArray ada = card("Ada Lovelace") + "X-NOTE-KEPT:\xc3\xa9 exactly\r\n";
        QVERIFY(writeFile(path(QStringLiteral("home/ada.vcf")), ada));
        QVERIFY(writeFile(path(QStringLiteral("work/ada.vcf")), card("Ada L.")));
        const QString home = uri(path(QStringLiteral("home/ada.vcf")));
        const QString work = uri(path(QStringLiteral("work/ada.vcf")));
        QString person;
        qint64 deletion = 0;
        {
            PersonManager db(m_dbPath);
            person = db.merge({home, work}).personUri();
            QVERIFY(!person.isEmpty());
            const PersonResult deleted = db.deleteContacts({home});
            QVERIFY2(deleted.isOk(), qPrintable(deleted.text()));
            QVERIFY(!QFile::exists(path(QStringLiteral("home/ada.vcf"))));
            QCOMPARE(db.contactsForPersonUri(person), QStringList {work});
            const PersonChange change = deleted.change();
            QCOMPARE(change.kind(), PersonChange::CardDelete);
            QCOMPARE(change.cards().size(), 1);
            QCOMPARE(change.cards().first().name, QStringLiteral("Ada Lovelace"));
            QCOMPARE(change.cards().first().location, path(QStringLiteral("home/ada.vcf")));
            deletion = change.id();
            const QList<TrashedCard> trashed = db.trashedCards();
            QCOMPARE(trashed.size(), 1);
            QCOMPARE(trashed.first().contactUri, home);
            QCOMPARE(trashed.first().personUri, person);
            QCOMPARE(trashed.first().mergedWith, QStringList {work});
            QCOMPARE(trashed.first().expires, trashed.first().deleted.addDays(30));
            // The trash is private, as the cards are.
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(db.trashDirectory()).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
        }

        const Child undone = child({QStringLiteral("undo"), m_dbPath, QString::number(deletion)});
        QVERIFY2(undone.status == 0, undone.out.constData());
        QCOMPARE(readFile(path(QStringLiteral("home/ada.vcf"))), ada);

        PersonManager db(m_dbPath);
        QCOMPARE(db.personUriForContact(home), person);
        QVERIFY(db.trashedCards().isEmpty());
        QVERIFY(trashFiles().isEmpty());
        // Redo: the undo taken back deletes the card again, into the trash again.
        const PersonResult redo = db.undo(db.change(deletion).undoneBy());
        QVERIFY2(redo.isOk(), qPrintable(redo.text()));
        QCOMPARE(redo.change().kind(), PersonChange::Redo);
        QVERIFY(!QFile::exists(path(QStringLiteral("home/ada.vcf"))));
        QVERIFY(db.personUriForContact(home).isEmpty());
        QCOMPARE(db.trashedCards().size(), 1);
        // The redo is taken back by its number, as any undo or redo is.
        const PersonResult again = db.undo(redo.change().id());
        QVERIFY2(again.isOk(), qPrintable(again.text()));
        QCOMPARE(readFile(path(QStringLiteral("home/ada.vcf"))), ada);
        QCOMPARE(db.personUriForContact(home), person);
    }

    // A person deleted whole comes back whole: its cards at their places,
    // joined again under the person's own id.
    void deletedPersonComesBackWhole()
    {
        QStringList contacts;
        for (const char *name : {"a", "b", "c"}) {
            const QString file = path(QStringLiteral("%1.vcf").arg(QLatin1String(name)));
            QVERIFY(writeFile(file, card(name)));
            contacts << uri(file);
        }
        PersonManager db(m_dbPath);
        const QString person = db.merge(contacts).personUri();
        const PersonResult deleted = db.deleteContacts({person});
        QVERIFY2(deleted.isOk(), qPrintable(deleted.text()));
        QCOMPARE(deleted.contactUris(), contacts);
        QVERIFY(db.contactsForPersonUri(person).isEmpty());
        QCOMPARE(db.trashedCards().size(), 3);

        QVERIFY(db.undo().isOk());
        QStringList back = db.contactsForPersonUri(person);
        back.sort();
        QCOMPARE(back, contacts);
        for (const QString &contact : std::as_const(contacts)) {
            QVERIFY(QFile::exists(contact.mid(7)));
        }
    }

    // Undo never puts a card over a file that is at its place now; the card
    // stays in the trash for a later try.
    void undoRefusedWhenAnotherFileIsThere()
    {
        QVERIFY(writeFile(path(QStringLiteral("ada.vcf")), card("Ada")));
        PersonManager db(m_dbPath);
        const PersonResult deleted = db.deleteContacts({uri(path(QStringLiteral("ada.vcf")))});
        QVERIFY(deleted.isOk());
        const QByteArray newcomer = card("Someone who took the name");
        QVERIFY(writeFile(path(QStringLiteral("ada.vcf")), newcomer));

        const PersonResult refused = db.undo(deleted.change().id());
        QCOMPARE(refused.code(), PersonResult::NoLongerApplies);
        QVERIFY2(refused.text().contains(path(QStringLiteral("ada.vcf"))), qPrintable(refused.text()));
        QCOMPARE(readFile(path(QStringLiteral("ada.vcf"))), newcomer);
        QCOMPARE(db.trashedCards().size(), 1);
        QVERIFY(!db.change(deleted.change().id()).isUndone());

        // Once the place is free again, the same undo works.
        QVERIFY(QFile::remove(path(QStringLiteral("ada.vcf"))));
        QVERIFY(db.undo(deleted.change().id()).isOk());
        QCOMPARE(readFile(path(QStringLiteral("ada.vcf"))), card("Ada"));
    }

    void deleteRefusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a read-only card") << "read-only" << int(PersonResult::Refused) << "is read-only";
        QTest::newRow("a link out of the tree") << "link-out" << int(PersonResult::Refused) << "outside the contacts directory";
        QTest::newRow("a contact of no card source") << "other-source" << int(PersonResult::Refused) << "No data source keeps other:/x";
        QTest::newRow("a card gone already") << "gone" << int(PersonResult::NotFound) << "does not exist";
    }

    // A person goes whole or not at all: one card that may not go keeps
    // every card, row and trash entry as it was, and says which and why.
    void deleteRefusalsChangeNothing()
    {
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QVERIFY(writeFile(path(QStringLiteral("ada.vcf")), card("Ada")));
        QString second = uri(path(QStringLiteral("bad.vcf")));
        if (fault == QLatin1String("read-only")) {
            QVERIFY(writeFile(path(QStringLiteral("bad.vcf")), card("Bad")));
            QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("bad.vcf"))).constData(), 0444), 0);
        } else if (fault == QLatin1String("link-out")) {
            QVERIFY(writeFile(m_data.path() + QStringLiteral("/outside.vcf"), card("Outside")));
            QCOMPARE(::symlink(QFile::encodeName(m_data.path() + QStringLiteral("/outside.vcf")).constData(),
                               QFile::encodeName(path(QStringLiteral("bad.vcf"))).constData()),
                     0);
        } else if (fault == QLatin1String("other-source")) {
            second = QStringLiteral("other:/x");
        }
        PersonManager db(m_dbPath);
        const QString person = db.merge({uri(path(QStringLiteral("ada.vcf"))), second}).personUri();
        QVERIFY(!person.isEmpty());
        const qint64 lastEntry = db.history(1).first().id();

        const PersonResult refused = db.deleteContacts({person});
        QCOMPARE(int(refused.code()), code);
        QVERIFY2(refused.text().contains(reason), qPrintable(refused.text()));
        QVERIFY2(refused.text().contains(QLatin1String("Nothing was deleted")), qPrintable(refused.text()));
        QCOMPARE(readFile(path(QStringLiteral("ada.vcf"))), card("Ada"));
        QCOMPARE(db.contactsForPersonUri(person).size(), 2);
        QCOMPARE(db.history(1).first().id(), lastEntry);
        QVERIFY(trashFiles().isEmpty());
        if (fault == QLatin1String("link-out")) {
            QCOMPARE(readFile(m_data.path() + QStringLiteral("/outside.vcf")), card("Outside"));
        }
        ::chmod(QFile::encodeName(path(QStringLiteral("bad.vcf"))).constData(), 0644);
    }

    void deletionCutShort_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("killed before the card went") << "before-remove" << false;
        QTest::newRow("killed after the card went, before the journal") << "after-remove" << true;
    }

    // A program killed in the middle of a deletion leaves a pending trash
    // entry; the next program to open the database drops it (the card is
    // still there) or journals the deletion (the card is gone), so that
    // every card is either in place or in the trash, and undo works.
    void deletionCutShort()
    {
        QFETCH(QString, step);
        QFETCH(bool, deleted);
        const QByteArray ada = card("Ada");
        QVERIFY(writeFile(path(QStringLiteral("ada.vcf")), ada));
        QVERIFY(writeFile(path(QStringLiteral("bob.vcf")), card("Bob")));
        const QString adaUri = uri(path(QStringLiteral("ada.vcf")));
        {
            PersonManager db(m_dbPath);
            QVERIFY(db.merge({adaUri, uri(path(QStringLiteral("bob.vcf")))}).isOk());
        }
        const Child killed = child({QStringLiteral("delete"), m_dbPath, adaUri, step});
        QVERIFY(killed.crashed);
        QCOMPARE(QFile::exists(path(QStringLiteral("ada.vcf"))), !deleted);
        QVERIFY(!trashFiles().isEmpty()); // the pending entry

        PersonManager db(m_dbPath);
        const qint64 before = db.history(1).first().id();
        // Settled from the event loop once the file is open.
        QTRY_VERIFY_WITH_TIMEOUT(!trashFiles().join(QLatin1Char(' ')).contains(QLatin1String(".pending")), 10000);
        if (!deleted) {
            QVERIFY(trashFiles().isEmpty());
            QCOMPARE(db.history(1).first().id(), before);
            QCOMPARE(readFile(path(QStringLiteral("ada.vcf"))), ada);
            QVERIFY(!db.personUriForContact(adaUri).isEmpty());
            return;
        }
        const PersonChange recovered = db.history(1).first();
        QCOMPARE(recovered.kind(), PersonChange::CardDelete);
        QCOMPARE(recovered.cards().size(), 1);
        QVERIFY(db.personUriForContact(adaUri).isEmpty());
        QCOMPARE(db.trashedCards().size(), 1);
        QVERIFY(db.undo().isOk());
        QCOMPARE(readFile(path(QStringLiteral("ada.vcf"))), ada);
        QCOMPARE(db.personUriForContact(adaUri), db.personUriForContact(uri(path(QStringLiteral("bob.vcf")))));
    }

    void noCardLostWhateverMomentAKillHits_data()
    {
        QTest::addColumn<int>("ms");
        for (int ms : {30, 90, 170, 260, 400}) {
            QTest::addRow("killed after %d ms", ms) << ms;
        }
    }

    // A program deleting cards and undoing at random is killed at any
    // moment: afterwards, once the next program has settled what it left,
    // every card is at its place or in the trash, byte for byte, nothing
    // is pending, and the persons table is what the journal says.
    void noCardLostWhateverMomentAKillHits()
    {
        QFETCH(int, ms);
        constexpr int cards = 12;
        QList<QByteArray> texts;
        {
            PersonManager db(m_dbPath);
            for (int i = 0; i < cards; ++i) {
                texts << card("Card " + QByteArray::number(i)) + "NOTE:" + QByteArray::number(ms) + "\r\n";
                QVERIFY(writeFile(path(QStringLiteral("c%1.vcf").arg(i)), texts.last()));
            }
            // Some in persons, so that deletions and undos move rows too.
            for (int i = 0; i + 1 < cards; i += 3) {
                QVERIFY(db.merge({uri(path(QStringLiteral("c%1.vcf").arg(i))), uri(path(QStringLiteral("c%1.vcf").arg(i + 1)))}).isOk());
            }
        }
        QProcess worker;
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), QStringLiteral("churn"), m_dbPath, m_contacts, QString::number(cards), QString::number(ms)});
        QVERIFY(worker.waitForReadyRead(30000));
        QTest::qWait(ms);
        worker.kill();
        QVERIFY(worker.waitForFinished(10000));

        PersonManager db(m_dbPath);
        // Only whole entries are left: a card and its description each, nothing pending or half-written.
        const auto onlyWholeEntries = [this] {
            const QStringList files = trashFiles();
            for (const QString &name : files) {
                const QString id = name.section(QLatin1Char('.'), 0, 0);
                if (id.isEmpty() || !(files.contains(id + QStringLiteral(".vcf")) && files.contains(id + QStringLiteral(".json")))) {
                    return false;
                }
            }
            return files.size() % 2 == 0;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(onlyWholeEntries(), qPrintable(trashFiles().join(QLatin1Char(' '))), 10000);
        QSet<QByteArray> kept;
        const QString trashDir = db.trashDirectory();
        for (const QString &name : QDir(trashDir).entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
            kept.insert(readFile(trashDir + QLatin1Char('/') + name));
        }
        for (int i = 0; i < cards; ++i) {
            const QString file = path(QStringLiteral("c%1.vcf").arg(i));
            const bool inPlace = QFile::exists(file);
            if (inPlace) {
                QCOMPARE(readFile(file), texts.at(i));
            }
            QVERIFY2(inPlace || kept.contains(texts.at(i)), qPrintable(file));
            // A card that is gone has no row: it would join its person again under a new card's URI.
            if (!inPlace) {
                QVERIFY(db.personUriForContact(uri(file)).isEmpty());
            }
        }
        // The journal explains the table: replaying its moves gives the rows.
        QMap<QString, QString> replayed;
        QList<PersonChange> entries = db.history();
        std::reverse(entries.begin(), entries.end());
        for (const PersonChange &change : std::as_const(entries)) {
            for (const ContactMove &move : change.moves()) {
                if (move.toPersonUri.isEmpty()) {
                    replayed.remove(move.contactUri);
                } else {
                    replayed.insert(move.contactUri, move.toPersonUri);
                }
            }
        }
        QMap<QString, QString> stored;
        const QMultiHash<QString, QString> all = db.allPersons();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            stored.insert(it.value(), it.key());
        }
        QCOMPARE(stored, replayed);
    }

    // An undo killed after the card was back, before the journal said so:
    // the next try finds the card's own bytes at its place and completes.
    void undoCutShortCompletesOnTheNextTry()
    {
        const QByteArray ada = card("Ada");
        QVERIFY(writeFile(path(QStringLiteral("ada.vcf")), ada));
        qint64 deletion = 0;
        {
            PersonManager db(m_dbPath);
            deletion = db.deleteContacts({uri(path(QStringLiteral("ada.vcf")))}).change().id();
            QVERIFY(deletion > 0);
        }
        const Child killed = child({QStringLiteral("undo"), m_dbPath, QString::number(deletion), QStringLiteral("after-restore")});
        QVERIFY(killed.crashed);
        QCOMPARE(readFile(path(QStringLiteral("ada.vcf"))), ada);
        PersonManager db(m_dbPath);
        QVERIFY(!db.change(deletion).isUndone());
        const PersonResult undone = db.undo(deletion);
        QVERIFY2(undone.isOk(), qPrintable(undone.text()));
        QCOMPARE(readFile(path(QStringLiteral("ada.vcf"))), ada);
        QVERIFY(trashFiles().isEmpty());
    }

    // An edit is taken back by another program while the card is as the
    // edit left it, and refused once a third writer changed it.
    void editUndoneAcrossARestartUnlessChangedSince()
    {
        const QByteArray before = card("Ada");
        const QByteArray after = card("Ada Lovelace");
        const QString file = path(QStringLiteral("ada.vcf"));
        QVERIFY(writeFile(file, after));
        qint64 edit = 0;
        {
            PersonManager db(m_dbPath);
            const PersonResult recorded = db.recordCardEdit(uri(file), before, after);
            QVERIFY2(recorded.isOk(), qPrintable(recorded.text()));
            QCOMPARE(recorded.change().kind(), PersonChange::CardEdit);
            QCOMPARE(recorded.change().cards().first().name, QStringLiteral("Ada Lovelace"));
            edit = recorded.change().id();
        }
        Child undone = child({QStringLiteral("undo"), m_dbPath, QString::number(edit)});
        QVERIFY2(undone.status == 0, undone.out.constData());
        QCOMPARE(readFile(file), before);

        PersonManager db(m_dbPath);
        const qint64 undoId = db.change(edit).undoneBy();
        QVERIFY(db.undo(undoId).isOk()); // redo
        QCOMPARE(readFile(file), after);

        const QByteArray third = card("Augusta Ada King");
        QVERIFY(writeFile(file, third));
        undone = child({QStringLiteral("undo"), m_dbPath, QString::number(db.change(undoId).undoneBy())});
        QCOMPARE(undone.status, 3);
        QVERIFY2(undone.out.contains("changed since"), undone.out.constData());
        QCOMPARE(readFile(file), third);
    }

    // An import is one change: its undo moves every card it made into the
    // trash, and the redo brings them all back.
    void importUndoneMovesEveryCardToTheTrash()
    {
        QStringList uris;
        for (const char *name : {"a", "b", "c"}) {
            const QString file = path(QStringLiteral("own/%1.vcf").arg(QLatin1String(name)));
            QVERIFY(writeFile(file, card(name)));
            uris << uri(file);
        }
        qint64 import = 0;
        {
            PersonManager db(m_dbPath);
            const PersonResult recorded = db.recordNewCards(uris, PersonChange::CardImport);
            QVERIFY2(recorded.isOk(), qPrintable(recorded.text()));
            QCOMPARE(recorded.change().cards().size(), 3);
            QCOMPARE(recorded.change().cards().at(1).name, QStringLiteral("b"));
            import = recorded.change().id();
            // One of them edited and merged meanwhile: it goes to the trash as it is now.
            QVERIFY(writeFile(path(QStringLiteral("own/b.vcf")), card("b edited")));
            QVERIFY(writeFile(path(QStringLiteral("zed.vcf")), card("Zed")));
            QVERIFY(db.merge({uris.at(1), uri(path(QStringLiteral("zed.vcf")))}).isOk());
        }
        const Child undone = child({QStringLiteral("undo"), m_dbPath, QString::number(import)});
        QVERIFY2(undone.status == 0, undone.out.constData());
        for (const QString &u : std::as_const(uris)) {
            QVERIFY(!QFile::exists(u.mid(7)));
        }
        PersonManager db(m_dbPath);
        QCOMPARE(db.trashedCards().size(), 3);
        QVERIFY(db.personUriForContact(uris.at(1)).isEmpty());

        QVERIFY(db.undo(db.change(import).undoneBy()).isOk());
        QCOMPARE(readFile(path(QStringLiteral("own/a.vcf"))), card("a"));
        QCOMPARE(readFile(path(QStringLiteral("own/b.vcf"))), card("b edited"));
        QCOMPARE(db.personUriForContact(uris.at(1)), db.personUriForContact(uri(path(QStringLiteral("zed.vcf")))));
        QVERIFY(db.trashedCards().isEmpty());
    }

    // A database from before cards were journalled opens as it did: its
    // deletions stay refused for undo, programs that only read it see its
    // history, and it gains the trash with its first deletion of a card.
    void olderDatabaseKeepsItsDeletions()
    {
        const QString ada = path(QStringLiteral("ada.vcf"));
        const QString bob = path(QStringLiteral("bob.vcf"));
        QVERIFY(writeFile(ada, card("Ada")));
        qint64 oldDeletion = 0;
        {
            PersonManager db(m_dbPath);
            QVERIFY(db.merge({uri(ada), uri(bob)}).isOk());
            // As deletions were journalled before: the rows forgotten, the card not kept.
            oldDeletion = db.forgetContacts({uri(bob)}).change().id();
            QVERIFY(oldDeletion > 0);
        }
        {
            StoreTest::RawDatabase raw(m_dbPath);
            QCOMPARE(raw.exec(QStringLiteral("DROP TABLE journalCards")), QString());
        }
        {
            PersonManager reader(m_dbPath, PersonManager::ReadOnly);
            QVERIFY(reader.isOpen());
            QCOMPARE(reader.history().size(), 2);
            QCOMPARE(reader.history().first().kind(), PersonChange::Delete);
            QVERIFY(reader.trashedCards().isEmpty());
        }
        PersonManager db(m_dbPath);
        const PersonResult refused = db.undo(oldDeletion);
        QCOMPARE(refused.code(), PersonResult::CannotUndo);
        const PersonResult deleted = db.deleteContacts({uri(ada)});
        QVERIFY2(deleted.isOk(), qPrintable(deleted.text()));
        QVERIFY(db.undo(deleted.change().id()).isOk());
        QCOMPARE(readFile(ada), card("Ada"));
    }

    // Cards stay 30 days: older entries go when a program opens the
    // database (judged by their stored times), and emptying lets go of all;
    // undo of their deletions then says the card has left the trash.
    void expiryAndEmptying()
    {
        QVERIFY(writeFile(path(QStringLiteral("old.vcf")), card("Old")));
        QVERIFY(writeFile(path(QStringLiteral("recent.vcf")), card("Recent")));
        qint64 oldDeletion = 0;
        qint64 recentDeletion = 0;
        QString trashDir;
        {
            PersonManager db(m_dbPath);
            oldDeletion = db.deleteContacts({uri(path(QStringLiteral("old.vcf")))}).change().id();
            recentDeletion = db.deleteContacts({uri(path(QStringLiteral("recent.vcf")))}).change().id();
            QVERIFY(oldDeletion > 0 && recentDeletion > 0);
            trashDir = db.trashDirectory();
        }
        // Age the entries as if they had been deleted 31 and 29 days ago.
        const QStringList entries = QDir(trashDir).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
        QCOMPARE(entries.size(), 2);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 day = 24LL * 3600 * 1000;
        for (int i = 0; i < 2; ++i) {
            const QString id = entries.at(i).chopped(4);
            const QString aged =
                QStringLiteral("%1-%2").arg(now - (i == 0 ? 31 : 29) * day, 13, 10, QLatin1Char('0')).arg(id.section(QLatin1Char('-'), 1));
            for (const char *suffix : {".vcf", ".json"}) {
                QVERIFY(QFile::rename(trashDir + QLatin1Char('/') + id + QLatin1String(suffix),
                                      trashDir + QLatin1Char('/') + aged + QLatin1String(suffix)));
            }
            StoreTest::RawDatabase(m_dbPath).exec(QStringLiteral("UPDATE journalCards SET trash = '%1' WHERE trash = '%2'").arg(aged, id));
        }

        PersonManager db(m_dbPath);
        const QList<TrashedCard> left = db.trashedCards();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().name, QStringLiteral("Recent"));
        const PersonResult tooLate = db.undo(oldDeletion);
        QCOMPARE(tooLate.code(), PersonResult::NoLongerApplies);
        QVERIFY2(tooLate.text().contains(QLatin1String("no longer in the trash")), qPrintable(tooLate.text()));
        QVERIFY(!QFile::exists(path(QStringLiteral("old.vcf"))));

        const PersonResult emptied = db.emptyTrash();
        QCOMPARE(emptied.code(), PersonResult::Done);
        QVERIFY(db.trashedCards().isEmpty());
        QVERIFY(trashFiles().isEmpty());
        QCOMPARE(db.emptyTrash().code(), PersonResult::Unchanged);
        QCOMPARE(db.undo(recentDeletion).code(), PersonResult::NoLongerApplies);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestCardTrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cardtrash.moc"
