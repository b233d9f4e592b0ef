// sorevan-people's lasting decisions, end to end on a throw-away data
// directory: history and undo, "not the same person", relocating the data,
// and watch showing what other processes merge.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

Run runProgram(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Cards that share only a name make groups for review: "duplicates --merge --all" merges them.
bool writeCard(const QString &path, const QByteArray &fn, const QByteArray &email)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray data = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + fn + "\r\nEMAIL:" + email + "\r\nEND:VCARD\r\n";
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The persons of "list --json" as "name: uri, uri" lines, sorted.
QStringList personsOf(const Run &list)
{
    QStringList persons;
    for (const QJsonValue &p : list.json().value(QLatin1String("persons")).toArray()) {
        QStringList contacts;
        for (const QJsonValue &c : p.toObject().value(QLatin1String("contacts")).toArray()) {
            const QString uri = c.isObject() ? c.toObject().value(QLatin1String("uri")).toString() : c.toString();
            contacts << uri.mid(uri.lastIndexOf(QLatin1Char('/'), uri.lastIndexOf(QLatin1Char('/')) - 1) + 1);
        }
        contacts.sort();
        persons << p.toObject().value(QLatin1String("name")).toString() + QLatin1String(": ") + contacts.join(QLatin1String(", "));
    }
    persons.sort();
    return persons;
}

int groupsOf(const Run &duplicates)
{
    return int(duplicates.json().value(QLatin1String("groups")).toArray().size());
}
}

class SorevanPeopleDecisionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;

    Run run(const QStringList &args) { return runProgram(QStringList {QStringLiteral("--data-dir"), m_data} + args); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        static int n = 0;
        m_data = m_dir.filePath(QStringLiteral("data%1").arg(++n));
        QVERIFY(writeCard(m_data + QStringLiteral("/sorevanvcard/home/ann.vcf"), "Ann Lee", "ann@home.example"));
        QVERIFY(writeCard(m_data + QStringLiteral("/sorevanvcard/work/ann.vcf"), "Ann Lee", "ann@work.example"));
        QVERIFY(writeCard(m_data + QStringLiteral("/sorevanvcard/home/bob.vcf"), "Bob Ray", "bob@home.example"));
    }

    void keptApartAfterUnmergeAndUndone()
    {
        Run r = run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")});
        QCOMPARE(r.status, 0);
        r = run({QStringLiteral("history"), QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        const QJsonArray changes = r.json().value(QLatin1String("changes")).toArray();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().toObject().value(QLatin1String("kind")).toString(), QStringLiteral("merge"));
        const QString person = changes.first().toObject().value(QLatin1String("person")).toString();
        QCOMPARE(person, QStringLiteral("sorevan://1"));

        r = run({QStringLiteral("separate"), person, QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/ann.vcf")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("one person"), r.err.constData());

        r = run({QStringLiteral("unmerge"), QStringLiteral("--keep-apart"), person});
        QCOMPARE(r.status, 0);
        QCOMPARE(groupsOf(run({QStringLiteral("duplicates"), QStringLiteral("--json")})), 0);
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})).size(), 3);
        const QString homeAnn = QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/ann.vcf");
        const QString workAnn = QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/work/ann.vcf");
        r = run({QStringLiteral("merge"), homeAnn, workAnn});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("not the same person"), r.err.constData());

        // The split and its decision are one change: one undo takes both
        // back, and Ann is one person again, under her old id.
        r = run({QStringLiteral("undo")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(" undo sorevan://1 "), r.out.constData());
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})),
                 QStringList({QStringLiteral("Ann Lee: home/ann.vcf, work/ann.vcf"), QStringLiteral("Bob Ray: home/bob.vcf")}));
        r = run({QStringLiteral("show"), QStringLiteral("sorevan://1"), QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        QVERIFY(
            run({QStringLiteral("separate"), homeAnn, QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/bob.vcf")})
                .status
            == 0);
        r = run({QStringLiteral("history"), QStringLiteral("--json")});
        QCOMPARE(r.json().value(QLatin1String("changes")).toArray().size(), 4);

        // The first merge stands exactly as it was made, so it can be taken back too, once.
        QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("1")}).status, 0);
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})).size(), 3);
        r = run({QStringLiteral("undo"), QStringLiteral("1")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("already undone"), r.err.constData());
        QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("999")}).status, 1);
        QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("x")}).status, 2);
        QCOMPARE(run({QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("0")}).status, 2);
    }

    void relocateAfterTheDataMoved()
    {
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        const QString moved = m_data + QStringLiteral("-moved");
        QVERIFY(QDir().rename(m_data, moved));
        const QString oldData = m_data;
        m_data = moved;
        // The cards are where they were, by content, but under new URIs: the merge is lost.
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})).size(), 3);

        // A tree that lacks a card is refused, and nothing changes.
        QVERIFY(QFile::rename(moved + QStringLiteral("/sorevanvcard/work/ann.vcf"), moved + QStringLiteral("/away.vcf")));
        Run r = run({QStringLiteral("relocate"), oldData + QStringLiteral("/sorevanvcard"), moved + QStringLiteral("/sorevanvcard")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("lacks 1 of the 2"), r.err.constData());
        QVERIFY(QFile::rename(moved + QStringLiteral("/away.vcf"), moved + QStringLiteral("/sorevanvcard/work/ann.vcf")));

        r = run({QStringLiteral("relocate"), oldData + QStringLiteral("/sorevanvcard"), moved + QStringLiteral("/sorevanvcard")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("2 contact(s)"), r.out.constData());
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})),
                 QStringList({QStringLiteral("Ann Lee: home/ann.vcf, work/ann.vcf"), QStringLiteral("Bob Ray: home/bob.vcf")}));
        QCOMPARE(run({QStringLiteral("relocate"), oldData, oldData}).status, 2);
    }

    void watchShowsOtherProcessesMerges()
    {
        QProcess watch;
        watch.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), m_data, QStringLiteral("watch")});
        QVERIFY(watch.waitForStarted());
        // Ready once it says what it watches.
        QByteArray errors;
        QElapsedTimer timer;
        timer.start();
        while (!errors.contains("Watching") && timer.elapsed() < 20000) {
            watch.waitForReadyRead(100);
            errors += watch.readAllStandardError();
        }
        QVERIFY2(errors.contains("Watching"), errors.constData());

        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        QByteArray output;
        timer.restart();
        while (!output.contains("journal ") && timer.elapsed() < 10000) {
            watch.waitForReadyRead(100);
            output += watch.readAllStandardOutput();
        }
        watch.kill();
        watch.waitForFinished();
        QVERIFY2(output.contains("journal 1 "), output.constData());
        QVERIFY2(output.contains(" merge sorevan://1 "), output.constData());
        // The rows followed too: the merged person appeared.
        QVERIFY2(output.contains("added sorevan://1 Ann Lee"), output.constData());
    }
};

QTEST_GUILESS_MAIN(SorevanPeopleDecisionsTest)
#include "tst_sorevanpeopledecisions.moc"
