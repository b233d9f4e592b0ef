// Reading every row's photo of a persons model over a large vCard directory,
// as a list of contacts does: the whole photo (PhotoRole), the whole photo
// scaled down to an avatar afterwards (what a view does with it), and the
// avatar decoded at the size shown (PersonsModel::photo()).
//
// Every tenth card carries a JPEG photo of its own (distinct bytes, so that
// no cache serves one card's photo for another): by default 106 x 106 pixels
// as phones store them, or larger with --side. The tree is written below a
// temporary directory and removed at the end. Each round reads every row;
// the bounded photo cache holds far fewer photos than there are, so every
// round decodes them all again.
//
// Usage: bench_avatars [--files N] [--side S[,S...]] [--avatar A] [--rounds R]
//   N defaults to 100000, S to 106,512, A (the avatar's side) to 64, R to 3.

#include "vcardcorpus.h"

#include <personsmodel.h>

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// A photo of its own for card @p index: smooth shades with some noise,
// JPEG quality 80, about as large as a photo of that size is: 4.8 KB at a
// phone's 106 pixels, 30 KB at 512 (the larger, the less each pixel differs
// from the next).
QByteArray photoBase64(int index, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    quint32 noise = 2654435761u * quint32(index + 1);
    const int noiseShift = side > 200 ? 29 : 27;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> noiseShift);
            image.setPixel(
                x, y, qRgb((index * 7 + x * 255 / side + n) & 0xFF, (index * 13 + y * 255 / side + n) & 0xFF, (200 - x / 2 + n) & 0xFF));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes.toBase64();
}

// The corpus's card @p index, every tenth with its photo, written as 3.0 writers fold it.
QByteArray cardFor(int index, int side)
{
    QByteArray card = VCardCorpus::card(index, false);
    if (index % 10 != 9) {
        return card;
    }
    const QByteArray eol = card.contains("\r\n") ? "\r\n" : "\n";
    const QByteArray line = "PHOTO;ENCODING=b;TYPE=JPEG:" + photoBase64(index, side);
    QByteArray photo;
    for (qsizetype pos = 0; pos < line.size(); pos += pos == 0 ? 75 : 74) {
        photo += (pos > 0 ? eol + ' ' : QByteArray()) + line.mid(pos, pos == 0 ? 75 : 74);
    }
    card.insert(card.lastIndexOf("END:VCARD"), photo + eol);
    return card;
}

void generate(const QString &contactsDir, int files, int side)
{
    for (int i = 0; i < files; ++i) {
        const QString dir = contactsDir + QStringLiteral("/book%1").arg(i / 10000, 2, 10, QLatin1Char('0'));
        if (i % 10000 == 0) {
            QDir().mkpath(dir);
        }
        QFile file(dir + QStringLiteral("/contact-%1.vcf").arg(i, 6, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(cardFor(i, side));
        }
    }
}

struct Figures
{
    std::vector<qint64> full, scaled, avatar;
    qint64 photos = 0;
    QSize avatarSize;
    bool ok = true;
};

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Figures measure(int rounds, int avatarSide)
{
    Figures f;
    Sorevan::PersonsModel model;
    if (!model.isInitialized()) {
        QEventLoop loop;
        QObject::connect(&model, &Sorevan::PersonsModel::modelInitialized, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Timed once the start's work is done: a cold start writes the cache
    // (and packs its cards) a second after it, on another thread.
    const QDir store(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevan"));
    QElapsedTimer settling;
    settling.start();
    while (store.entryList({QStringLiteral("vcardcache-*")}, QDir::Files).isEmpty() && settling.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int rows = model.rowCount();
    const QSize size(avatarSide, avatarSide);
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        qint64 photos = 0;
        t.start();
        for (int r = 0; r < rows; ++r) {
            photos += model.data(model.index(r, 0), Sorevan::PersonsModel::PhotoRole).typeId() == QMetaType::QImage ? 1 : 0;
        }
        f.full.push_back(t.nsecsElapsed());
        f.photos = photos;

        t.restart();
        qint64 scaled = 0;
        for (int r = 0; r < rows; ++r) {
            const QVariant photo = model.data(model.index(r, 0), Sorevan::PersonsModel::PhotoRole);
            if (photo.typeId() == QMetaType::QImage) {
                scaled += photo.value<QImage>().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).isNull() ? 0 : 1;
            }
        }
        f.scaled.push_back(t.nsecsElapsed());

        t.restart();
        qint64 avatars = 0;
        for (int r = 0; r < rows; ++r) {
            const QImage avatar = model.photo(model.index(r, 0), size);
            if (!avatar.isNull()) {
                ++avatars;
                f.avatarSize = avatar.size();
                f.ok = f.ok && avatar.width() <= avatarSide && avatar.height() <= avatarSide;
            }
        }
        f.avatar.push_back(t.nsecsElapsed());
        f.ok = f.ok && avatars == photos && scaled == photos;
    }
    return f;
}

QString ms(const std::vector<qint64> &v)
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1 ms (%2–%3)").arg(median(v) / 1e6, 0, 'f', 0).arg(*lo / 1e6, 0, 'f', 0).arg(*hi / 1e6, 0, 'f', 0);
}
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Cards in the tree."), QStringLiteral("N"),
                                         QStringLiteral("100000"));
    const QCommandLineOption sideOption(QStringLiteral("side"), QStringLiteral("Sides of the photos, comma separated."),
                                        QStringLiteral("S"), QStringLiteral("106,512"));
    const QCommandLineOption avatarOption(QStringLiteral("avatar"), QStringLiteral("Side of the avatars."), QStringLiteral("A"),
                                          QStringLiteral("64"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Reads per figure."), QStringLiteral("R"),
                                          QStringLiteral("3"));
    parser.addOptions({filesOption, sideOption, avatarOption, roundsOption});
    parser.process(app);
    const int files = parser.value(filesOption).toInt();
    const int avatarSide = std::max(1, parser.value(avatarOption).toInt());
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    const QStringList sides = parser.value(sideOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (sides.size() > 1) {
        // The data location and the persons database are the process's for
        // its life: each tree is measured by a process of its own.
        int status = 0;
        for (const QString &side : sides) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--files"), QString::number(files), QStringLiteral("--side"), side, QStringLiteral("--avatar"),
                         QString::number(avatarSide), QStringLiteral("--rounds"), QString::number(rounds)});
            child.waitForFinished(-1);
            status |= child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
        }
        return status;
    }
    int status = 0;
    for (const QString &s : sides) {
        const int side = std::max(8, s.toInt());
        QTemporaryDir data;
        // The framework finds its data below XDG_DATA_HOME, read when the model asks.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        QElapsedTimer t;
        t.start();
        generate(data.path() + QStringLiteral("/sorevanvcard"), files, side);
        fprintf(stderr, "generated %d files (photos of %d px) in %.1f s\n", files, side, t.elapsed() / 1e3);
        const Figures f = measure(rounds, avatarSide);
        printf("%d cards, %lld with a %d x %d JPEG photo of its own; medians of %d (range)%s\n", files, f.photos, side, side, rounds,
               f.ok ? "" : "  FAILED: the reads disagree");
        printf("  every row's whole photo (PhotoRole):              %s\n", qPrintable(ms(f.full)));
        printf("  the same, scaled to %d px afterwards:             %s\n", avatarSide, qPrintable(ms(f.scaled)));
        printf("  every row's %d px avatar (PersonsModel::photo): %s  (%d x %d)\n", avatarSide, qPrintable(ms(f.avatar)),
               f.avatarSize.width(), f.avatarSize.height());
        fflush(stdout);
        status |= f.ok ? 0 : 1;
    }
    return status;
}
