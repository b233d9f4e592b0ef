// sorevan-contacts on a large vCard directory, driven as a user would:
// start-up until the list shows every person (cold, with no cache of parsed
// cards, then warm, from the cache the first run left), typing a search,
// clearing it, choosing a person, scrolling to the end, and the merge
// dialog's search.
// For each step: how long it took and the longest stretch in which the
// event loop did not run (what a user sees as a frozen window).
//
// Cards are written below a temporary directory, one per file, and removed
// at the end.
//
// Usage: bench_sorevancontacts [--files N]   (N defaults to 50000)

#include "vcardcorpus.h"

#include <contacteditor.h>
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
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <memory>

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
        if (i % 4 == 1) {
            // An address and an organisation, found by the search beside names.
            static const char *const towns[] = {"Berlin", "Springfield", "Paris", "Madrid", "Roma", "Kraków", "London"};
            card += "ADR;TYPE=HOME:;;Hauptstraße " + QByteArray::number(i % 300) + ";" + towns[(i / 4) % 7] + ";;"
                + QByteArray::number(10000 + i % 89999) + ";\r\nORG:Firma " + QByteArray::number(i % 500) + "\r\n";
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

/// Measures one start-up of @p window: until its list shows every person.
bool measureStartUp(const char *step, ContactsWindow &window, StallWatch &watch)
{
    auto *progress = window.findChild<QProgressBar *>();
    int moves = 0;
    int lastValue = -1;
    bool shownWhileLoading = false;
    const QMetaObject::Connection counter = QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
        if (value != lastValue) {
            ++moves;
            lastValue = value;
        }
        shownWhileLoading = shownWhileLoading || progress->isVisible();
    });
    QElapsedTimer took;
    watch.start();
    took.start();
    window.startLoading();
    const bool loaded = runUntil([&] {
        return window.isLoaded();
    });
    idle(50);
    report(step, took.elapsed(), watch.stop());
    QObject::disconnect(counter);
    if (!loaded) {
        std::fprintf(stderr, "the window did not load\n");
        return false;
    }
    std::printf("  %d persons; the progress bar moved %d times%s\n", window.personsModel()->rowCount(), moves,
                shownWhileLoading ? "" : " (never visible)");
    return true;
}

/// The framework's part alone: a persons model over the vCard source, up to its initialization.
void measureModelAlone(const char *step)
{
    QElapsedTimer took;
    took.start();
    Sorevan::PersonsModel probe;
    runUntil([&] {
        return probe.isInitialized();
    });
    std::printf("%-36s %8lld ms\n", step, static_cast<long long>(took.elapsed()));
}

QStringList cacheFiles(const QString &dataDir)
{
    return QDir(dataDir + QStringLiteral("/sorevan")).entryList({QStringLiteral("vcardcache-*")}, QDir::Files);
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
    QElapsedTimer written;
    writeCards(data.filePath(QStringLiteral("sorevanvcard")), files);
    written.start();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    StallWatch watch;
    QElapsedTimer step;

    // The vCard source keeps in its cache only files that have not changed
    // for a few seconds; the warm start below needs them all there.
    idle(int(qMax<qint64>(0, 4000 - written.elapsed())));

    auto window = std::make_unique<ContactsWindow>();
    window->resize(1000, 700);
    window->show();
    idle(100);

    // No cache yet: every file is read and parsed.
    if (!measureStartUp("start-up, cold, until the list shows", *window, watch)) {
        return 1;
    }

    watch.start();
    step.start();
    QTest::keyClicks(window->searchField(), QStringLiteral("an"), Qt::NoModifier, 60);
    runUntil([&] {
        return window->searchModel()->searchText() == QLatin1String("an");
    });
    idle(50);
    report("typing a search (2 letters)", step.elapsed(), watch.stop());
    std::printf("  %d persons match\n", window->personsView()->model()->rowCount());

    watch.start();
    step.start();
    QTest::keyClicks(window->searchField(), QStringLiteral("na"), Qt::NoModifier, 60);
    runUntil([&] {
        return window->searchModel()->searchText() == QLatin1String("anna");
    });
    idle(50);
    report("typing on (2 more letters)", step.elapsed(), watch.stop());

    watch.start();
    step.start();
    window->searchField()->clear();
    runUntil([&] {
        return window->searchModel()->searchText().isEmpty();
    });
    idle(50);
    report("clearing the search", step.elapsed(), watch.stop());

    // What no name holds: every person's addresses, organisation and nicknames are looked at.
    watch.start();
    step.start();
    QTest::keyClicks(window->searchField(), QStringLiteral("xqz"), Qt::NoModifier, 60);
    runUntil([&] {
        return window->searchModel()->searchText() == QLatin1String("xqz");
    });
    idle(50);
    report("typing what no name holds (3)", step.elapsed(), watch.stop());
    watch.start();
    step.start();
    window->searchField()->clear();
    QTest::keyClicks(window->searchField(), QStringLiteral("springfield"), Qt::NoModifier, 60);
    runUntil([&] {
        return window->searchModel()->searchText() == QLatin1String("springfield");
    });
    idle(50);
    report("typing a town (11 letters)", step.elapsed(), watch.stop());
    std::printf("  %d persons match\n", window->personsView()->model()->rowCount());
    window->searchField()->clear();
    runUntil([&] {
        return window->searchModel()->searchText().isEmpty();
    });
    idle(50);

    QTreeView *view = window->personsView();
    watch.start();
    step.start();
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() / 2, 0));
    idle(50);
    report("choosing a person", step.elapsed(), watch.stop());

    // F2 on the chosen person, until the form shows its card.
    watch.start();
    step.start();
    QTest::keyClick(view, Qt::Key_F2);
    runUntil([&] {
        return window->contactEditor() && window->contactEditor()->isVisible();
    });
    if (ContactEditor *editor = window->contactEditor()) {
        QTest::qWaitForWindowExposed(editor);
        report("opening the editor", step.elapsed(), watch.stop());
        editor->close();
    } else {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    idle(50);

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
        Sorevan::MergeDialog dialog(window.get());
        dialog.setPersonsModel(window->personsModel());
        dialog.show();
        auto *list = dialog.findChild<QListView *>();
        runUntil([&] {
            return qobject_cast<MergeDelegate *>(list->itemDelegate()) != nullptr;
        });
        idle(50);
        report("merge dialog: duplicates listed", step.elapsed(), watch.stop());
        std::printf("  %d groups\n", list->model()->rowCount());
    }

    // Closing the window lets the source go, which leaves its cache written.
    window.reset();
    idle(50);
    if (cacheFiles(data.path()).isEmpty()) {
        std::fprintf(stderr, "no contacts cache was written; the warm start would be another cold one\n");
        return 1;
    }
    window = std::make_unique<ContactsWindow>();
    window->resize(1000, 700);
    window->show();
    idle(100);
    if (!measureStartUp("start-up, warm, until the list shows", *window, watch)) {
        return 1;
    }
    window.reset();
    idle(50);

    measureModelAlone("(persons model alone, warm)");
    for (const QString &cache : cacheFiles(data.path())) {
        QFile::remove(data.filePath(QStringLiteral("sorevan/") + cache));
    }
    measureModelAlone("(persons model alone, cold)");
    return 0;
}
