// sorevan-people add run as users do, several programs at once and on a
// full disk: no card is lost or replaced, no failure looks like success.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace
{
QByteArray card(int index)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Parallel " + QByteArray::number(index) + "\r\nEMAIL:p" + QByteArray::number(index)
        + "@example.org\r\nEND:VCARD\r\n";
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below @p dir, hidden ones included, so leftovers of a write show.
QStringList allFiles(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}
}

class TestSorevanPeopleAdd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Twelve programs adding twelve cards at once: twelve files, each
    // printed URI names the file holding exactly its card.
    void concurrentAddsKeepEveryCard()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString data = root.filePath(QStringLiteral("data"));
        const int count = 12;
        std::vector<std::unique_ptr<QProcess>> adds;
        for (int i = 0; i < count; ++i) {
            QVERIFY(writeFile(root.filePath(QStringLiteral("card%1.vcf").arg(i)), card(i)));
        }
        for (int i = 0; i < count; ++i) {
            adds.push_back(std::make_unique<QProcess>());
            adds.back()->start(
                QStringLiteral(SOREVAN_PEOPLE_BIN),
                {QStringLiteral("--data-dir"), data, QStringLiteral("add"), root.filePath(QStringLiteral("card%1.vcf").arg(i))});
        }
        QSet<QString> uris;
        for (int i = 0; i < count; ++i) {
            QProcess &p = *adds.at(i);
            QVERIFY(p.waitForFinished(120000));
            const QByteArray err = p.readAllStandardError();
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
            const QByteArray uri = p.readAllStandardOutput().trimmed();
            QVERIFY2(uri.startsWith("vcard:/") && !uri.contains('\n'), uri.constData());
            const QString path = QString::fromUtf8(uri.mid(7));
            QCOMPARE(readFile(path), card(i));
            uris.insert(path);
        }
        QCOMPARE(uris.size(), count);
        const QStringList files = allFiles(data + QStringLiteral("/sorevanvcard"));
        QCOMPARE(QSet<QString>(files.cbegin(), files.cend()), uris);
    }

    // A full disk (here a file size limit in the child, SIGXFSZ ignored):
    // a non-zero exit with a message, and no file, empty or not, left behind.
    void addOnAFullDiskFails()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString data = root.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/sorevanvcard/own")));
        const QString input = root.filePath(QStringLiteral("big.vcf"));
        QVERIFY(writeFile(input, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Big\r\nNOTE:" + QByteArray(256 * 1024, 'n') + "\r\nEND:VCARD\r\n"));

        QProcess add;
        add.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        add.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data, QStringLiteral("add"), input});
        QVERIFY(add.waitForFinished(120000));
        QCOMPARE(add.exitStatus(), QProcess::NormalExit);
        QVERIFY(add.exitCode() != 0);
        QVERIFY(add.readAllStandardOutput().isEmpty());
        QVERIFY(!add.readAllStandardError().isEmpty());
        QCOMPARE(allFiles(data + QStringLiteral("/sorevanvcard")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSorevanPeopleAdd)
#include "tst_sorevanpeopleadd.moc"
