// sorevan-contacts on a large vCard directory, driven as a user would:
// start-up until the list shows every person, typing a search, clearing it,
// choosing a person, scrolling to the end, and the merge dialog's search.
// For each step: how long it took and the longest stretch in which the
// event loop did not run (what a user sees as a frozen window).
//
// Cards are written below a temporary directory, one per file, and removed
// at the end.
//
// Usage: bench_sorevancontacts [--files N]   (N defaults to 50000)

#include "vcardcorpus.h"

#include <contactswindow.h>
#include <personssearchmodel.h>

#include <mergedelegate.h>
#include <mergedialog.h>
#include <personsmodel.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>

namespace
{
/// The longest gap between two runs of the event loop while it is watched.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = qMax(m_longest, m_last.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_last.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return qMax(m_longest, m_last.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_longest = 0;
};

/**
 * An address book as people have them: distinct names, one card in 25 a
 * second card of an earlier person (the duplicates to merge), every tenth
 * card with a photo from the benchmark corpus.
 */
void writeCards(const QString &dir, int count)
{
    static const char *const given[] = {"Anna", "Bernd", "Chiara", "Dmitri", "Elif",  "Farid", "Greta", "Hiro",
                                        "Ines", "Jonas", "Kofi",   "Lena",   "Mateo", "Nora",  "Omar",  "Priya"};
    static const char *const family[] = {"Andersen", "Brennan", "Castillo", "Dubois", "Eriksen",  "Fischer",
                                         "García",   "Horvat",  "Ivanova",  "Jansen", "Kowalski", "Larsen"};
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const int person = (i % 25 == 24) ? i - 7 : i;
        const QString name =
            QStringLiteral("%1 %2 %3").arg(QLatin1String(given[person % 16]), QString::fromUtf8(family[(person / 16) % 12])).arg(person);
        QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEMAIL:user" + QByteArray::number(i)
            + "@example.org\r\nTEL:+49 30 " + QByteArray::number(1000000 + i) + "\r\n";
        if (i % 10 == 0) {
            // The corpus's photo card, with this card's name.
            const QByteArray photoCard = VCardCorpus::card(19, true);
            const int at = photoCard.indexOf("PHOTO");
            if (at >= 0) {
                const int end = photoCard.indexOf("\r\n", at);
                int next = end;
                while (next >= 0 && next + 2 < photoCard.size() && (photoCard.at(next + 2) == ' ' || photoCard.at(next + 2) == '\t')) {
                    next = photoCard.indexOf("\r\n", next + 2);
                }
                card += photoCard.mid(at, next - at) + "\r\n";
            }
        }
        card += "END:VCARD\r\n";
        QFile file(dir + QStringLiteral("/card-%1.vcf").arg(i, 6, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(card);
        }
    }
}

bool runUntil(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void report(const char *step, qint64 took, qint64 stall)
{
    std::printf("%-36s %8lld ms   longest freeze %6lld ms\n", step, static_cast<long long>(took), static_cast<long long>(stall));
    std::fflush(stdout);
}

void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
}

int main(int argc, char **argv)
{
    int files = 50000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--files") == 0) {
            files = QByteArray(argv[i + 1]).toInt();
        }
    }
    QTemporaryDir data;
    if (!data.isValid() || files <= 0) {
        std::fprintf(stderr, "usage: bench_sorevancontacts [--files N]\n");
        return 2;
    }
    std::printf("writing %d cards...\n", files);
    std::fflush(stdout);
    writeCards(data.filePath(QStringLiteral("sorevanvcard")), files);
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    StallWatch watch;
    QElapsedTimer step;

    ContactsWindow window;
    window.resize(1000, 700);
    window.show();
    idle(100);

    // The framework's part alone: the persons model over the vCard source,
    // up to its initialization (the source reads every file meanwhile).
    {
        step.start();
        Sorevan::PersonsModel probe;
        runUntil([&] {
            return probe.isInitialized();
        });
        std::printf("%-36s %8lld ms\n", "(persons model alone)", static_cast<long long>(step.elapsed()));
    }

    watch.start();
    step.start();
    window.startLoading();
    if (!runUntil([&] {
            return window.isLoaded();
        })) {
        return 1;
    }
    idle(50);
    report("start-up until the list shows", step.elapsed(), watch.stop());
    std::printf("  %d persons\n", window.personsModel()->rowCount());

    watch.start();
    step.start();
    QTest::keyClicks(window.searchField(), QStringLiteral("an"), Qt::NoModifier, 60);
    runUntil([&] {
        return window.searchModel()->searchText() == QLatin1String("an");
    });
    idle(50);
    report("typing a search (2 letters)", step.elapsed(), watch.stop());
    std::printf("  %d persons match\n", window.personsView()->model()->rowCount());

    watch.start();
    step.start();
    QTest::keyClicks(window.searchField(), QStringLiteral("na"), Qt::NoModifier, 60);
    runUntil([&] {
        return window.searchModel()->searchText() == QLatin1String("anna");
    });
    idle(50);
    report("typing on (2 more letters)", step.elapsed(), watch.stop());

    watch.start();
    step.start();
    window.searchField()->clear();
    runUntil([&] {
        return window.searchModel()->searchText().isEmpty();
    });
    idle(50);
    report("clearing the search", step.elapsed(), watch.stop());

    QTreeView *view = window.personsView();
    watch.start();
    step.start();
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() / 2, 0));
    idle(50);
    report("choosing a person", step.elapsed(), watch.stop());

    watch.start();
    step.start();
    view->scrollToBottom();
    idle(50);
    view->scrollToTop();
    idle(50);
    report("scrolling to the end and back", step.elapsed(), watch.stop());

    watch.start();
    step.start();
    {
        Sorevan::MergeDialog dialog(&window);
        dialog.setPersonsModel(window.personsModel());
        dialog.show();
        auto *list = dialog.findChild<QListView *>();
        runUntil([&] {
            return qobject_cast<MergeDelegate *>(list->itemDelegate()) != nullptr;
        });
        idle(50);
        report("merge dialog: duplicates listed", step.elapsed(), watch.stop());
        std::printf("  %d groups\n", list->model()->rowCount());
    }
    return 0;
}
