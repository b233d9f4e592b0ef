/*
 * Fills a data directory with example vCards built from a fixed table, so repeated runs give the
 * same set. Each person gets a home card and some also a work card under the same file name. The
 * first failure ends the run with an error text and leaves the files written so far in place. Card
 * text, photo and line folding are made in memory, and a single helper writes the files.
 */
#include "demodata.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

namespace
{
// Values go into the cards unescaped, so they must not contain a semicolon, comma, backslash or
// line break; plain ASCII also suits the Latin-1 conversion used for file names.
struct Person
{
    const char *given;
    const char *family;
    const char *email;
    const char *phone;
    const char *org;
};

// Deterministic, made-up people. Some appear twice, as address books do.
const Person people[] = {
    {"Ada", "Lovelace", "ada@analytical.example", "+44 20 7946 0001", "Analytical Engines"},
    {"Alan", "Turing", "alan@bletchley.example", "+44 1908 640404", "Bletchley Park"},
    {"Grace", "Hopper", "grace@navy.example", "+1 202 555 0143", "US Navy"},
    {"Edsger", "Dijkstra", "ewd@eindhoven.example", "+31 40 247 9111", "TU Eindhoven"},
    {"Barbara", "Liskov", "liskov@mit.example", "+1 617 555 0100", "MIT"},
    {"Donald", "Knuth", "knuth@stanford.example", "+1 650 555 0199", "Stanford"},
    {"Margaret", "Hamilton", "mh@apollo.example", "+1 617 555 0111", "Apollo Guidance"},
    {"Dennis", "Ritchie", "dmr@bell.example", "+1 908 555 0123", "Bell Labs"},
    {"Ken", "Thompson", "ken@bell.example", "+1 908 555 0124", "Bell Labs"},
    {"Frances", "Allen", "fran@ibm.example", "+1 914 555 0150", "IBM"},
    {"John", "Backus", "backus@ibm.example", "+1 914 555 0151", "IBM"},
    {"Radia", "Perlman", "radia@net.example", "+1 408 555 0177", "Networks"},
    {"Leslie", "Lamport", "lamport@clock.example", "+1 650 555 0188", "Clocks Inc"},
    {"Hedy", "Lamarr", "hedy@spread.example", "+1 310 555 0131", "Frequency Hopping"},
    {"Tim", "Berners-Lee", "timbl@web.example", "+44 20 7946 0999", "The Web"},
    {"Katherine", "Johnson", "kj@nasa.example", "+1 757 555 0101", "NASA Langley"},
    {"Niklaus", "Wirth", "wirth@eth.example", "+41 44 632 1111", "ETH"},
    {"Sophie", "Wilson", "sophie@arm.example", "+44 1223 400 400", "Acorn"},
    {"Linus", "Torvalds", "linus@kernel.example", "+1 503 555 0122", "Kernel"},
    {"Guido", "van Rossum", "guido@python.example", "+1 650 555 0133", "Python"},
    {"Bjarne", "Stroustrup", "bs@cpp.example", "+1 212 555 0144", "C++"},
    {"Jean", "Bartik", "jean@eniac.example", "+1 215 555 0155", "ENIAC"},
    {"Kathleen", "Booth", "kb@birkbeck.example", "+44 20 7631 6000", "Birkbeck"},
    {"Joan", "Clarke", "joan@hut8.example", "+44 1908 640405", "Hut 8"},
    {"Claude", "Shannon", "shannon@info.example", "+1 617 555 0166", "Information Theory"},
    {"Mary", "Somerville", "mary@science.example", "+44 131 555 0101", "Royal Society"},
    {"Charles", "Babbage", "charles@engines.example", "+44 20 7946 0002", "Difference Engines"},
    {"Annie", "Easley", "annie@nasa.example", "+1 216 555 0112", "NASA Lewis"},
    {"Adele", "Goldberg", "adele@xerox.example", "+1 650 555 0177", "Xerox PARC"},
    {"Alan", "Kay", "alan@xerox.example", "+1 650 555 0178", "Xerox PARC"},
};

QByteArray avatarPng(int seed)
{
    // A plain coloured disc: enough to show that photos travel.
    QImage image(64, 64, QImage::Format_RGB32);
    // The remainder is taken before the addition, so the channels stay within 80-229, 90-229 and
    // 100-229. Seed 4 gives 80 + 148, 90 + 72 and 100 + 24, that is 228, 162 and 124.
    const QRgb background = qRgb(80 + seed * 37 % 150, 90 + seed * 53 % 140, 100 + seed * 71 % 130);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 32;
            // Light inside radius 24 around (32, 32), compared in squares to do without a root; a
            // point exactly 24 pixels to the side gives 576 < 576 and is background.
            image.setPixel(x, y, dx * dx + dy * dy < 24 * 24 ? qRgb(245, 245, 245) : background);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Splits a long content line as vCard requires: a line break and one space continue it, and
// readers remove both. 150 bytes become pieces of 74, 74 and 2; with the space a line has at most
// 75 bytes before its break. The closing CRLF is added here, so callers pass the line without it.
QByteArray fold(const QByteArray &line)
{
    QByteArray out;
    for (int i = 0; i < line.size(); i += 74) {
        if (i > 0) {
            out += "\r\n ";
        }
        out += line.mid(i, 74);
    }
    return out + "\r\n";
}

QByteArray card(const Person &p, int index, bool withPhoto, bool work)
{
    QByteArray c = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    c += "N:" + QByteArray(p.family) + ';' + p.given + ";;;\r\n";
    c += "FN:" + QByteArray(p.given) + ' ' + p.family + "\r\n";
    if (work) {
        c += "ORG:" + QByteArray(p.org) + "\r\n";
        c += "EMAIL;TYPE=INTERNET,WORK:" + QByteArray(p.email).replace('@', ".work@") + "\r\n";
        c += "TEL;TYPE=WORK:" + QByteArray(p.phone) + "\r\n";
    } else {
        c += "EMAIL;TYPE=INTERNET,HOME,PREF:" + QByteArray(p.email) + "\r\n";
        c += "TEL;TYPE=CELL:" + QByteArray(p.phone) + "\r\n";
        c += "NOTE:Met at the conference in " + QByteArray::number(1950 + index) + "\r\n";
    }
    if (withPhoto) {
        c += fold("PHOTO;ENCODING=b;TYPE=PNG:" + avatarPng(index).toBase64());
    }
    // The suffix keeps the two cards of a person apart: index 3 gives demo-3 and demo-3-work.
    c += "UID:demo-" + QByteArray::number(index) + (work ? "-work" : "") + "\r\n";
    c += "END:VCARD\r\n";
    return c;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    QFile f(path);
    // WriteOnly empties an existing file, so seeding again replaces the cards. A short write
    // counts as failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}
}

bool seedDemoData(const QString &dataDir, QString *error)
{
    const QString contacts = dataDir + QStringLiteral("/sorevanvcard");
    const QString home = contacts + QStringLiteral("/home");
    const QString work = contacts + QStringLiteral("/work");
    if (!QDir().mkpath(home) || !QDir().mkpath(work)) {
        *error = QStringLiteral("cannot create %1").arg(contacts);
        return false;
    }
    const int count = int(sizeof(people) / sizeof(people[0]));
    for (int i = 0; i < count; ++i) {
        // Given and family name together make the file name, with spaces turned to hyphens: Jo and
        // van Dam give jo-van-dam.vcf. Two entries with the same pair would overwrite each other.
        const QString base = QString::fromLatin1(people[i].given).toLower() + QLatin1Char('-')
            + QString::fromLatin1(people[i].family).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        if (!write(home + QLatin1Char('/') + base + QStringLiteral(".vcf"), card(people[i], i, i % 4 == 0, false), error)) {
            return false;
        }
        // Every third person is also in the work address book: a likely duplicate.
        if (i % 3 == 0 && !write(work + QLatin1Char('/') + base + QStringLiteral(".vcf"), card(people[i], i, false, true), error)) {
            return false;
        }
    }
    return true;
}
