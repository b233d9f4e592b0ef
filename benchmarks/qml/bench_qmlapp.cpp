// Timing figures of the Qt Quick address book (sorevan-people-quick's own
// QML) over N generated vCard files (a tenth with a photo), loaded in the
// background as the program loads them, rendered offscreen:
//
// - the first frame, and the time until the list is complete and takes input;
// - the longest stretch without event handling while it loads (a timer
//   that should fire every 5 ms measures how late it comes);
// - scrolling the whole list a screen at a time: per frame, the time from
//   the scroll to the frame drawn (median, 95th percentile, longest);
// - opening a person's page, typing a search letter, clearing it.
//
// The aim: nothing a user does stalls the window for more than 50 ms.
//
// Usage: bench_qmlapp [--contacts N]   (default 10000)

#include <allcontactsmonitor.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const char *const givenNames[] = {"Ada",    "Alan",   "Grace",  "Edsger", "Barbara", "Donald", "Frances", "John",  "Margaret", "Niklaus",
                                  "Ken",    "Dennis", "Radia",  "Leslie", "Tony",    "Hedy",   "Karen",   "Linus", "Guido",    "Bjarne",
                                  "Sophie", "Émile",  "Łukasz", "Zoë",    "Jürgen",  "Ines",   "Chen",    "Aiko",  "Olu",      "Priya"};
const char *const familyNames[] = {"Lovelace", "Turing",   "Hopper",     "Dijkstra",   "Liskov",  "Knuth",   "Allen", "McCarthy",
                                   "Hamilton", "Wirth",    "Thompson",   "Ritchie",    "Perlman", "Lamport", "Hoare", "Lamarr",
                                   "Spärck",   "Torvalds", "van Rossum", "Stroustrup", "Wilson",  "Zola",    "Nowak", "Zwart",
                                   "Müller",   "Okafor",   "Wang",       "Tanaka",     "Adeyemi", "Patel"};

QByteArray photoLine()
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(60, 120, 170));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "PHOTO;ENCODING=b;TYPE=PNG:" + bytes.toBase64() + "\r\n";
}

void writeCards(const QString &dir, int count)
{
    QDir().mkpath(dir);
    const QByteArray photo = photoLine();
    for (int n = 0; n < count; ++n) {
        const QByteArray given = givenNames[n % 30];
        const QByteArray family = familyNames[(n / 30) % 30];
        QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + given + ' ' + family + ' ' + QByteArray::number(n) + "\r\nN:" + family + ';'
            + given + ";;;\r\nTEL;TYPE=CELL:+49 170 " + QByteArray::number(1000000 + n) + "\r\nEMAIL:p" + QByteArray::number(n)
            + "@example.org\r\n";
        if (n % 10 == 0) {
            card += photo;
        }
        card += "END:VCARD\r\n";
        QFile file(dir + QStringLiteral("/c%1.vcf").arg(n, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size()) {
            std::fprintf(stderr, "bench_qmlapp: cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
}

// Waits for the next frame drawn; the milliseconds it took.
double nextFrame(QQuickView &view, QElapsedTimer &clock)
{
    const qint64 start = clock.nsecsElapsed();
    bool swapped = false;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&swapped] {
        swapped = true;
    });
    view.update();
    while (!swapped) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed() - start) / 1e6;
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> pending {root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == name) {
            return item;
        }
        pending << item->childItems();
    }
    return nullptr;
}

void printFrames(const char *what, std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    const double median = frames[frames.size() / 2];
    const double p95 = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
    std::printf("%-44s %5zu frames: median %6.1f ms, 95%% %6.1f ms, longest %6.1f ms\n", what, frames.size(), median, p95, frames.back());
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int contacts = 10000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--contacts")) {
            contacts = args.at(++i).toInt();
        }
    }
    if (contacts < 100) {
        std::fprintf(stderr, "bench_qmlapp: --contacts must be at least 100\n");
        return 2;
    }
    QTemporaryDir data;
    writeCards(data.filePath(QStringLiteral("sorevanvcard/book")), contacts);
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    Sorevan::AllContactsMonitor::setBackgroundLoading(true);

    std::printf("contacts: %d (a tenth with a photo), window 860 x 560, offscreen\n", contacts);
    QElapsedTimer clock;
    clock.start();
    // How late the event loop comes to a timer due every 5 ms.
    qint64 lastTick = 0;
    double longestStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick > 0) {
            longestStall = std::max(longestStall, double(now - lastTick) / 1e6);
        }
        lastTick = now;
    });

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral(SOREVAN_BUILD_QML_DIR));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(860, 560);
    double firstFrame = -1;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (firstFrame < 0) {
            firstFrame = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    view.setSource(QUrl(QStringLiteral("qrc:/sorevan-people-quick/AddressBook.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "bench_qmlapp: the address book did not load\n");
        return 1;
    }
    const double created = double(clock.nsecsElapsed()) / 1e6;
    view.show();
    ticker.start();
    QQuickItem *book = view.rootObject();
    QQuickItem *list = findItem(book, QStringLiteral("personList"));
    while (firstFrame < 0 || !book->property("ready").toBool() || list->property("count").toInt() < contacts) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (clock.elapsed() > 300000) {
            std::fprintf(stderr, "bench_qmlapp: the list did not fill in 5 minutes\n");
            return 1;
        }
    }
    const double interactive = double(clock.nsecsElapsed()) / 1e6;
    nextFrame(view, clock);
    ticker.stop();
    std::printf("%-44s %8.1f ms\n", "QML created (window not shown yet)", created);
    std::printf("%-44s %8.1f ms\n", "first frame", firstFrame);
    std::printf("%-44s %8.1f ms\n", "list complete and taking input", interactive);
    std::printf("%-44s %8.1f ms\n", "longest stall of the event loop meanwhile", longestStall);

    // The whole list, a screen at a time.
    std::vector<double> frames;
    const double page = list->height();
    const double end = list->property("contentHeight").toDouble();
    for (double y = 0; y < end; y += page) {
        list->setProperty("contentY", y);
        frames.push_back(nextFrame(view, clock));
        if (frames.size() > 5000) {
            break;
        }
    }
    printFrames("scrolling the whole list, a screen a frame", frames);

    // Back to the top a row at a time for a while: the usual wheel.
    frames.clear();
    for (int i = 0; i < 200; ++i) {
        list->setProperty("contentY", list->property("contentY").toDouble() - 52);
        frames.push_back(nextFrame(view, clock));
    }
    printFrames("scrolling a row a frame", frames);

    // Choosing a person far down the list (the list moves there, the page
    // follows), then the next one (one row down, Down pressed).
    frames.clear();
    std::vector<double> nextRows;
    for (int i = 0; i < 50; ++i) {
        qint64 start = clock.nsecsElapsed();
        list->setProperty("currentIndex", (i * 197) % contacts);
        nextFrame(view, clock);
        frames.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        start = clock.nsecsElapsed();
        list->setProperty("currentIndex", (i * 197) % contacts + 1);
        nextFrame(view, clock);
        nextRows.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
            std::printf("  %d: %.1f %.1f\n", i, frames.back(), nextRows.back());
        }
    }
    printFrames("choosing a person far away (list and page)", frames);
    printFrames("choosing the next person (list and page)", nextRows);

    // A letter typed into the search field, then cleared.
    QQuickItem *search = findItem(book, QStringLiteral("search"));
    frames.clear();
    std::vector<double> clears;
    for (const char *letter : {"a", "e", "m", "z", "1"}) {
        qint64 start = clock.nsecsElapsed();
        search->setProperty("text", QString::fromLatin1(letter));
        nextFrame(view, clock);
        frames.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        start = clock.nsecsElapsed();
        search->setProperty("text", QString());
        nextFrame(view, clock);
        clears.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
            std::printf("  \"%s\": %.1f, cleared %.1f\n", letter, frames.back(), clears.back());
        }
    }
    printFrames("a search letter typed", frames);
    printFrames("the search cleared", clears);
    return 0;
}
