/*
 * Builds synthetic vCards as raw bytes and writes them to disk as benchmark input. card() seeds a
 * fresh Random from the index and passes it to card21(), card30() or card40(), which draw their
 * fields from the constant tables. Adding or removing a draw therefore changes the later fields of
 * that card but no other card. corpus() and writeFiles() build on card(), while writeBook() goes
 * through bookCard(), which inserts a larger photo into a finished card. The two encoded photos
 * are the only data kept between calls.
 */
#include "vcardcorpus.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace VCardCorpus
{

namespace
{

// A small linear congruential generator: the corpus must not depend on the
// platform's random number generator.
class Random
{
public:
    // The multiplication puts the start states of neighbouring seeds far apart, so cards with
    // successive indexes do not begin with similar draws.
    explicit Random(quint32 seed)
        : m_state(seed * 2654435761u + 12345u)
    {
    }
    // Unsigned overflow supplies the modulo 2^32. The low eight bits are dropped because they
    // repeat with short periods in such a generator, which leaves values from 0 to 16,777,215.
    quint32 next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // Gives 0 to n - 1. n must be positive, and above 2^24 the highest values would never come up;
    // the largest used here is 9,000,000.
    int below(int n) { return int(next() % quint32(n)); }
    template<typename T, int N>
    const T &pick(const T (&items)[N])
    {
        // N comes from the array's type, so a table can grow without a count to update, though its
        // picks then change.
        return items[below(N)];
    }

private:
    quint32 m_state;
};

// card21() writes names without escaping, so a name containing ";" would split into two components
// there.
const char *const givenNames[] = {"Anna",   "Jörg",   "Renée", "Øystein",   "Zoë",     "Mikołaj", "José",  "Li",   "Ingrid", "François",
                                  "Hannah", "Oliver", "Søren", "Ana María", "Ľubomír", "Erik",    "Chloé", "Ömer", "Paul",   "Sara"};
const char *const familyNames[] = {"Müller", "Smith",        "O'Neil",       "Nguyễn", "García",   "Kowalski", "Dupont",      "Andersson",
                                   "Rossi",  "Van der Berg", "Papadopoulos", "Yılmaz", "Schröder", "Brown",    "Łukasiewicz", "Ibáñez"};
const char *const streets[] = {"Hauptstraße", "Main Street", "Rue de la Paix", "Calle Mayor",
                               "Via Roma",    "Storgatan",   "Ulica Długa",    "Baker Street"};
// Towns go into the cards unescaped, so an entry must not contain a comma or semicolon.
const char *const towns[] = {"Berlin", "Springfield", "Paris", "Madrid", "Roma", "Göteborg", "Kraków", "London"};
const char *const orgs[] = {"Example Inc.",       "ACME, Ltd.",    "Bäckerei Schmidt",
                            "Université de Lyon", "City Hospital", "Free Software Foundation"};
const char *const words[] = {"meeting",  "call back",  "birthday", "project", "café",    "señor",   "überweisen",
                             "remember", "conference", "dinner",   "Grüße",   "tickets", "invoice", "holiday"};

// A 48 x 48 JPEG, encoded on the first call and reused. The base64 has no line breaks; callers
// split it as their version requires. Drawing text here would need a QGuiApplication, plain shapes
// do not.
QByteArray photoBase64()
{
    static const QByteArray data = [] {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QPainter painter(&image);
        painter.setBrush(QColor(240, 200, 160));
        painter.drawEllipse(12, 8, 24, 28);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        return bytes.toBase64();
    }();
    return data;
}

// Works on bytes, not characters: "ö" in UTF-8 becomes =C3=B6. "=" is encoded too, since it starts
// an escape, and a line break in the text becomes =0D=0A.
QByteArray qpEncode(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    int lineLength = 0;
    for (char ch : text) {
        // char may be signed; a negative value would index outside hex below.
        const auto c = static_cast<unsigned char>(ch);
        QByteArray piece;
        if (c >= 33 && c <= 126 && c != '=')
            piece = QByteArray(1, char(c));
        else if (c == ' ')
            piece = " ";
        else
            piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
        // Checked before the piece is added, so an escape is never cut in two: at length 71, "=C3"
        // would make 74 and moves to the next line. The two escapes of one "ö" can still land on
        // different lines.
        if (lineLength + piece.size() > 73) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    }
    return out;
}

// Appends one line, given without its line end, folded to at most 75 bytes. Continuation lines
// take 74 bytes because the leading space counts: 200 ASCII bytes become 75, 74 and 51.
void appendFolded(QByteArray &out, const QByteArray &line)
{
    qsizetype pos = 0;
    qsizetype width = 75;
    while (line.size() - pos > width) {
        qsizetype cut = pos + width;
        // Moves the cut back to the first byte of a UTF-8 character, so none is split. The lower
        // bound keeps at least one byte per line, so the loop advances even on malformed text.
        while (cut > pos + 1 && (static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        out += line.mid(pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        width = 74;
    }
    out += line.mid(pos);
    out += "\r\n";
}

QByteArray escape(const QByteArray &text)
{
    QByteArray out = text;
    // The backslash goes first; later it would double the backslashes added for the other
    // characters. Callers escape single components, since the semicolons between components must
    // stay bare.
    out.replace("\\", "\\\\").replace(",", "\\,").replace(";", "\\;").replace("\n", "\\n");
    return out;
}

// A comma precedes the 8th, 15th, 22nd word and so on, which gives escape() something to do in
// notes.
QByteArray sentence(Random &random, int wordCount)
{
    QByteArray out;
    for (int i = 0; i < wordCount; ++i) {
        if (i)
            out += i % 7 == 0 ? ", " : " ";
        out += random.pick(words);
    }
    return out;
}

QByteArray phone(Random &random)
{
    return "+" + QByteArray::number(1 + random.below(98)) + " " + QByteArray::number(100 + random.below(900)) + " "
        + QByteArray::number(1000000 + random.below(9000000));
}

QByteArray card21(int index, Random &random, bool photo)
{
    const QByteArray given = random.pick(givenNames);
    const QByteArray family = random.pick(familyNames);
    QByteArray out = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    const QByteArray n = family + ";" + given + ";;;";
    const QByteArray fn = given + " " + family;
    // Phones write every non-ASCII value quoted-printable.
    const bool ascii = std::all_of(n.begin(), n.end(), [](char c) {
        // The cast matters where char is signed: there every byte would compare below 0x80. n
        // holds both names, so the answer holds for fn too.
        return static_cast<unsigned char>(c) < 0x80;
    });
    if (!ascii) {
        // qpEncode() leaves ";" as it is, so the separators between the name's parts survive.
        out += "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qpEncode(n) + "\r\n";
        out += "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qpEncode(fn) + "\r\n";
    } else {
        out += "N:" + n + "\r\nFN:" + fn + "\r\n";
    }
    out += "TEL;CELL;PREF:" + phone(random) + "\r\n";
    if (random.below(2))
        out += "TEL;HOME;VOICE:" + phone(random) + "\r\n";
    out += "EMAIL;PREF;INTERNET:" + given.toLower().replace(' ', '.') + "." + QByteArray::number(index) + "@example.org\r\n";
    if (random.below(3) == 0) {
        // The CRLF is part of the note's text and gets encoded; the note is long enough to need
        // soft line breaks.
        const QByteArray note = sentence(random, 10 + random.below(20)) + "\r\n" + sentence(random, 8);
        out += "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qpEncode(note) + "\r\n";
    }
    out += "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
        + qpEncode(";;" + QByteArray(random.pick(streets)) + " " + QByteArray::number(1 + random.below(200)) + ";" + random.pick(towns)
                   + ";;" + QByteArray::number(10000 + random.below(89999)) + ";")
        + "\r\n";
    if (photo) {
        out += "PHOTO;ENCODING=BASE64;JPEG:\r\n";
        const QByteArray b64 = photoBase64();
        for (qsizetype i = 0; i < b64.size(); i += 72)
            out += "  " + b64.mid(i, 72) + "\r\n";
        // The empty line ends the base64 value in version 2.1.
        out += "\r\n";
    }
    out += "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;" + given + ";1;;;;;;;;;;;;;\r\n";
    out += "END:VCARD\r\n";
    return out;
}

QByteArray card30(int index, Random &random, bool photo)
{
    const QByteArray given = random.pick(givenNames);
    const QByteArray family = random.pick(familyNames);
    QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Sorevan//Corpus//EN\r\n";
    out += "N:" + escape(family) + ";" + escape(given) + ";;;\r\n";
    out += "FN:" + escape(given + " " + family) + "\r\n";
    if (random.below(2))
        out += "ORG:" + escape(random.pick(orgs)) + ";Department " + QByteArray::number(random.below(20)) + "\r\n";
    out += "EMAIL;TYPE=INTERNET;TYPE=HOME:" + given.toLower().replace(' ', '_') + "@home.example\r\n";
    out += "EMAIL;TYPE=INTERNET;TYPE=WORK;TYPE=PREF:" + family.toLower().replace(' ', '_') + "." + QByteArray::number(index)
        + "@work.example\r\n";
    out += "TEL;TYPE=CELL:" + phone(random) + "\r\n";
    out += "TEL;TYPE=WORK,VOICE:" + phone(random) + "\r\n";
    // Long enough to be folded in each card: even the shortest, a one-digit floor and house number
    // in Via Roma, Roma, comes to 84 bytes.
    appendFolded(out,
                 "ADR;TYPE=WORK,POSTAL:;Floor " + QByteArray::number(random.below(30)) + ";" + escape(random.pick(streets)) + " "
                     + QByteArray::number(1 + random.below(300)) + ";" + random.pick(towns) + ";;"
                     + QByteArray::number(10000 + random.below(89999)) + ";Country with a rather long name");
    // Escaping comes before folding; the other way round, the line breaks of the folds would be
    // escaped as text.
    appendFolded(out, "NOTE:" + escape(sentence(random, 12 + random.below(30)) + "\n" + sentence(random, 6)));
    // Years 1950 to 1999, months 01 to 09 and days 10 to 19, so each combination is a real date.
    out += "BDAY:19" + QByteArray::number(50 + random.below(50)) + "-0" + QByteArray::number(1 + random.below(9)) + "-1"
        + QByteArray::number(random.below(10)) + "\r\n";
    out += "item1.URL:https://example.org/people/" + QByteArray::number(index) + "\r\n";
    out += "item1.X-ABLabel:_$!<HomePage>!$_\r\n";
    out += "CATEGORIES:friends,work\r\n";
    if (photo)
        appendFolded(out, "PHOTO;ENCODING=b;TYPE=JPEG:" + photoBase64());
    // The base keeps the first group at eight hex digits: index 1 gives 10000001.
    out += "UID:urn:uuid:" + QByteArray::number(0x10000000u + quint32(index), 16) + "-0000-4000-8000-000000000000\r\n";
    out += "REV:2024-01-01T12:00:00Z\r\n";
    out += "END:VCARD\r\n";
    return out;
}

QByteArray card40(int index, Random &random, bool photo)
{
    const QByteArray given = random.pick(givenNames);
    const QByteArray family = random.pick(familyNames);
    // This version's cards end their lines with a bare LF, so a corpus mixes both line endings.
    QByteArray out = "BEGIN:VCARD\nVERSION:4.0\n";
    out += "FN:" + escape(given + " " + family) + "\n";
    out += "N:" + escape(family) + ";" + escape(given) + ";;;\n";
    out += "KIND:individual\n";
    out += "EMAIL;TYPE=work;PREF=1:" + given.toLower().replace(' ', '-') + "." + QByteArray::number(index) + "@mail.example\n";
    // A tel URI cannot hold spaces, so they become hyphens.
    out += "TEL;VALUE=uri;TYPE=\"voice,cell\";PREF=1:tel:" + phone(random).replace(' ', '-') + "\n";
    out += "IMPP;PREF=1:xmpp:" + given.toLower().replace(' ', '.') + "@chat.example\n";
    out += "ADR;LABEL=\"" + QByteArray(random.pick(streets)) + "\\n" + random.pick(towns) + "\";TYPE=home:;;" + escape(random.pick(streets))
        + ";" + random.pick(towns) + ";;;\n";
    out += "ANNIVERSARY:20" + QByteArray::number(10 + random.below(14)) + "0612\n";
    if (photo) {
        QByteArray line = "PHOTO:data:image/jpeg;base64," + photoBase64();
        QByteArray folded;
        appendFolded(folded, line);
        // appendFolded() writes CRLF; this brings the photo in line with the rest of the card.
        out += folded.replace("\r\n", "\n");
    }
    out += "X-SOCIALPROFILE;TYPE=twitter:https://social.example/" + QByteArray::number(index) + "\n";
    out += "END:VCARD\n";
    return out;
}

// The photo of a phone's contact, larger than the corpus's own: 106 x 106 pixels, about 5 KB of base64.
QByteArray phonePhotoBase64()
{
    static const QByteArray data = [] {
        QImage image(106, 106, QImage::Format_RGB32);
        quint32 noise = 12345;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                // The top six bits, 0 to 63. Noise compresses badly, which makes the JPEG larger
                // than a smooth image of this size.
                const int n = int(noise >> 26);
                image.setPixel(x, y, qRgb(40 + x + n, 90 + y + n, 200 - x / 2 + n));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 75);
        return bytes.toBase64();
    }();
    return data;
}

// Folds with the given line end at positions 75, 149, 223 and so on. Unlike appendFolded() it
// ignores character boundaries, so the line must be ASCII, as the photo lines are.
QByteArray foldedLine(const QByteArray &line, const QByteArray &eol)
{
    QByteArray out;
    for (qsizetype pos = 0; pos < line.size(); pos += pos == 0 ? 75 : 74) {
        if (pos > 0) {
            out += eol + ' ';
        }
        out += line.mid(pos, pos == 0 ? 75 : 74);
    }
    return out + eol;
}

} // namespace

QByteArray card(int index, bool withPhotos)
{
    Random random(quint32(index) + 1);
    // Indexes 9, 19 and 29 fall on versions 2.1, 3.0 and 4.0, so each version gets photos. Photos
    // use no random draws, so the other fields are the same with and without them.
    const bool photo = withPhotos && index % 10 == 9;
    switch (index % 3) {
    case 0:
        return card21(index, random, photo);
    case 1:
        return card30(index, random, photo);
    default:
        return card40(index, random, photo);
    }
}

QByteArray corpus(int count, bool withPhotos)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += card(i, withPhotos);
    return out;
}

int writeFiles(const QString &directory, int count, bool withPhotos)
{
    QDir().mkpath(directory);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        QFile file(directory + QStringLiteral("/contact-%1.vcf").arg(i, 5, 10, QLatin1Char('0')));
        // A file that cannot be opened is skipped, so a result below count is the only sign of
        // failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        const QByteArray data = card(i, withPhotos);
        if (file.write(data) == data.size())
            ++written;
    }
    return written;
}

QByteArray bookCard(int index)
{
    // The qualification is needed because the local variable hides the function of the same name.
    QByteArray card = VCardCorpus::card(index, false);
    if (index % 10 != 9) {
        return card;
    }
    const bool lf = !card.contains("\r\n");
    const QByteArray eol = lf ? "\n" : "\r\n";
    QByteArray photo;
    if (card.contains("VERSION:2.1")) {
        photo = "PHOTO;ENCODING=BASE64;JPEG:" + eol;
        const QByteArray b64 = phonePhotoBase64();
        for (qsizetype i = 0; i < b64.size(); i += 72) {
            photo += "  " + b64.mid(i, 72) + eol;
        }
        photo += eol;
    } else if (card.contains("VERSION:4.0")) {
        photo = foldedLine("PHOTO:data:image/jpeg;base64," + phonePhotoBase64(), eol);
    } else {
        photo = foldedLine("PHOTO;ENCODING=b;TYPE=JPEG:" + phonePhotoBase64(), eol);
    }
    // The photo must stand inside the card, so it goes right before the closing line.
    const qsizetype end = card.lastIndexOf("END:VCARD");
    card.insert(end, photo);
    return card;
}

void writeBook(const QString &contactsDir, int files)
{
    // Spread over subdirectories of at most 10,000 files, as address books are.
    for (int i = 0; i < files; ++i) {
        const QString dir = contactsDir + QStringLiteral("/book%1").arg(i / 10000, 2, 10, QLatin1Char('0'));
        // Runs at the first file of each directory and relies on i counting up from 0: i = 10000
        // creates book01 for contact-010000.vcf.
        if (i % 10000 == 0) {
            QDir().mkpath(dir);
        }
        QFile file(dir + QStringLiteral("/contact-%1.vcf").arg(i, 6, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bookCard(i));
        }
    }
}

} // namespace VCardCorpus
