// PersonHistory in a program that starts with a journal already written:
// its rows are drawn before the vCard source has read its cards, so they
// name the contacts by their files at first; once the cards are read, each
// row names them as their cards do.

#include "qmltestsupport.h"

#include <allcontactsmonitor.h>
#include <personmanager.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestQmlHistory : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QString m_ada;
    QString m_bob;

    QString writeCard(const QString &file, const QByteArray &name)
    {
        const QString path = m_data.filePath(QStringLiteral("sorevanvcard/") + file);
        QFile card(path);
        if (!card.open(QIODevice::WriteOnly) || card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nEND:VCARD\r\n") < 0) {
            return QString();
        }
        card.close();
        return QStringLiteral("vcard:/") + QFileInfo(path).canonicalFilePath();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        // As the app reads: the cards in the background, the window drawn meanwhile.
        Sorevan::AllContactsMonitor::setBackgroundLoading(true);
        QVERIFY(QDir(m_data.path()).mkpath(QStringLiteral("sorevanvcard")));
        m_ada = writeCard(QStringLiteral("card-17.vcf"), "Ada Lovelace");
        m_bob = writeCard(QStringLiteral("card-42.vcf"), "Bob Brown");
        QVERIFY(!m_ada.isEmpty() && !m_bob.isEmpty());
        // Recorded as an earlier session would have: the journal knows the
        // contacts by their URIs, no source has read a card yet.
        QVERIFY(!PersonManager::instance()->mergeContacts({m_ada, m_bob}).isEmpty());
    }

    void rowDrawnBeforeTheCardsNamesThemOnceRead()
    {
        QQmlEngine engine;
        QmlTestSupport::useBuildModule(&engine);
        const auto root = QmlTestSupport::create(&engine,
                                                 "import QtQml 2.15\n"
                                                 "import org.xol.people 1.0\n"
                                                 "QtObject { property PersonHistory history: PersonHistory {} }\n");
        QVERIFY(root);
        auto *history = root->property("history").value<QAbstractItemModel *>();
        QVERIFY(history);
        QCOMPARE(history->rowCount(), 1);
        const int textRole = history->roleNames().key("text");
        QSignalSpy redrawn(history, &QAbstractItemModel::dataChanged);

        // Drawn now: the source is only beginning to read.
        QCOMPARE(history->index(0, 0).data(textRole).toString(), QStringLiteral("Merged card-17 and card-42"));
        QTRY_COMPARE_WITH_TIMEOUT(history->index(0, 0).data(textRole).toString(), QStringLiteral("Merged Ada Lovelace and Bob Brown"),
                                  10000);
        // A view learns it by the model's signal, not by asking again by chance.
        QVERIFY(!redrawn.isEmpty());
        QVERIFY(redrawn.last().at(2).value<QList<int>>().contains(textRole));
    }
};

QTEST_MAIN(TestQmlHistory)
#include "tst_qmlhistory.moc"
