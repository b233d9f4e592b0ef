/*
 * Edits one vCard while keeping the bytes of lines that are not edited. fromText() cuts the input
 * into the text before the card, its BEGIN, VERSION and END lines, the logical lines between them
 * and the text after; toText() joins the pieces again. A line is parsed on demand by wrapping it
 * in a small card for the reader, and an edited line is written anew by the writer. Indexes are
 * positions in the line list, which leaves out the first VERSION, so inserting or removing a line
 * shifts those behind it. convertWhereNeeded() belongs after the edits, since it looks at their
 * changed flags.
 */
#include "vcarddocument.h"

#include "addressee_p.h"
#include "textcodec_p.h"
#include "vcardproperty_p.h"
#include "vcardwriter_p.h"

#include <QSharedData>
#include <QStringDecoder>
#include <QUuid>

#include <cstring>

namespace VyContacts
{

namespace
{

struct Line
{
    QByteArray raw; // the line's bytes, folds and line ends included
    QByteArray name; // upper case, group removed
    bool changed = false;
    QByteArray readAs; // the version the reader reads the line in; empty: the card's
};

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Space and tab only, as the reader trims: a vertical tab is part of a value.
QByteArray trimBlanks(const QByteArray &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// One physical line: [begin, end) its text, next where the following starts.
struct Physical
{
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

// For "ab\r\ncd" at 0 the text is [0, 2) and the next line starts at 4. A lone CR or LF also ends
// a line. When the text stops without a line end, next equals end, so a caller that starts before
// the end still moves on.
Physical physicalAt(const QByteArray &text, qsizetype pos)
{
    const char *s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = pos;
    while (i < n && s[i] != '\n' && s[i] != '\r')
        ++i;
    Physical p {pos, i, i};
    if (i < n && s[i] == '\r')
        ++p.next;
    if (p.next < n && s[p.next] == '\n' && (p.next == i || s[i] == '\r'))
        ++p.next;
    else if (i < n && s[i] == '\n')
        p.next = i + 1;
    return p;
}

// The head of a logical line: everything before the first ':' outside quotes.
QByteArray headOf(const QByteArray &logical)
{
    bool quoted = false;
    for (qsizetype i = 0; i < logical.size(); ++i) {
        const char c = logical.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return logical.left(i);
    }
    // Without a ':' the whole line is the head. isBeginVCard() relies on this to reject such a
    // line, and fromText() then gets an empty value.
    return logical;
}

QByteArray upper(QByteArray s)
{
    for (char &c : s)
        c = TextCodec::toUpperAscii(c);
    return s;
}

QByteArray nameOfHead(const QByteArray &head)
{
    QByteArray name = head;
    // The parameters are cut off first, so a dot inside one is not taken for a group:
    // "item1.tel;type=home" gives "TEL".
    const qsizetype semi = name.indexOf(';');
    if (semi >= 0)
        name.truncate(semi);
    name = trimBlanks(name);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    return upper(name);
}

enum class Coding { None, QuotedPrintable, Base64 };

Coding codingOfHead(const QByteArray &head)
{
    const QList<QByteArray> params = upper(head).split(';');
    // Entry 0 is the name. The coding may come as "ENCODING=BASE64", with or without quotes, or as
    // the bare word that vCard 2.1 permits.
    for (qsizetype i = 1; i < params.size(); ++i) {
        QByteArray p = trimBlanks(params.at(i));
        if (p.startsWith("ENCODING="))
            p = p.mid(9);
        p.replace('"', QByteArray());
        if (p == "QUOTED-PRINTABLE")
            return Coding::QuotedPrintable;
        if (p == "BASE64" || p == "B")
            return Coding::Base64;
    }
    return Coding::None;
}

bool isBase64Text(const char *b, const char *e)
{
    // An empty line is no data, which lets it end a base64 block.
    if (b == e)
        return false;
    for (; b < e; ++b) {
        const char c = *b;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || isBlank(c)))
            return false;
    }
    return true;
}

bool isEndVCard(const QByteArray &text, const Physical &p)
{
    return upper(trimBlanks(text.mid(p.begin, p.end - p.begin))) == "END:VCARD";
}

bool isBeginVCard(const QByteArray &logical)
{
    const QByteArray head = headOf(logical);
    return head.size() < logical.size() && nameOfHead(head) == "BEGIN" && upper(trimBlanks(logical.mid(head.size() + 1))) == "VCARD";
}

const QList<QByteArray> &structuredNames()
{
    static const QList<QByteArray> names = {"N", "ADR", "ORG", "GENDER", "CLIENTPIDMAP"};
    return names;
}

const QList<QByteArray> &listNames()
{
    static const QList<QByteArray> names = {"CATEGORIES", "NICKNAME"};
    return names;
}

// Properties whose value is a URI: ';' and ',' belong to it ("data:image/png;base64,..."),
// so escaping them as text would make another URI of it and lose a photo.
const QList<QByteArray> &uriNames()
{
    static const QList<QByteArray> names = {"URL",    "PHOTO", "LOGO",   "SOUND", "KEY",       "MEMBER", "RELATED",
                                            "SOURCE", "FBURL", "CALURI", "CAURI", "CALADRURI", "IMPP"};
    return names;
}

// Of those, the ones whose value is inline data unless VALUE=uri says otherwise (3.0).
bool isBinaryByDefault(const QByteArray &name)
{
    return name == "PHOTO" || name == "LOGO" || name == "SOUND" || name == "KEY";
}

// Reduces a phone number to what find() compares: "+49 (30) 12" becomes "493012".
QString digitsOf(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.isDigit())
            out.append(c);
    }
    return out;
}

} // namespace

// The shared state of a document. The text is before, the card and after in a row, the card being
// beginLine, the lines with versionLine put in at versionIndex, and endLine. Each piece keeps its
// own line end, so joining them adds nothing.
class VCardDocumentPrivate : public QSharedData
{
public:
    QByteArray before;
    QByteArray beginLine;
    QByteArray versionLine; // empty when the card has none
    int versionIndex = 0; // where VERSION stood among the lines
    QList<Line> lines;
    QByteArray endLine;
    QByteArray after;
    // version chooses how edited lines are written, versionText how lines are read unless they
    // carry a readAs of their own.
    VCardConverter::Version version = VCardConverter::v3_0;
    QByteArray versionText = "3.0";
    bool valid = false;

    // The line end the card uses, for lines written anew at its end.
    QByteArray lineEnd() const
    {
        if (beginLine.endsWith("\r\n"))
            return QByteArrayLiteral("\r\n");
        if (beginLine.endsWith('\n'))
            return QByteArrayLiteral("\n");
        if (beginLine.endsWith('\r'))
            return QByteArrayLiteral("\r");
        return QByteArrayLiteral("\r\n");
    }

    QByteArray cardText() const
    {
        QByteArray out = beginLine;
        // The loop runs one past the last line because VERSION may come after them all: with two
        // lines and versionIndex 2 it is written in the third round.
        for (int i = 0; i <= lines.size(); ++i) {
            if (i == versionIndex)
                out += versionLine;
            if (i < lines.size())
                out += lines.at(i).raw;
        }
        out += endLine;
        return out;
    }

    // Reads one stored line by having the normal reader parse a card made around it, so that the
    // line goes through the same code as in a whole card. A line the reader drops gives a null
    // property.
    VCardProperty parse(const QByteArray &raw, const QByteArray &readAs = QByteArray()) const
    {
        QByteArray card = "BEGIN:VCARD\r\nVERSION:" + (readAs.isEmpty() ? versionText : readAs) + "\r\n";
        // The reader holds a card's first usable photo apart from its
        // properties; a photo before the line takes that place, so that a
        // PHOTO line gives its property like any other line.
        if (nameOfHead(headOf(raw)) == "PHOTO")
            card += "PHOTO;VALUE=uri:x\r\n";
        card += raw;
        // Without a line end of its own, the last line of a cut-off card would run into END.
        if (!raw.endsWith('\n') && !raw.endsWith('\r'))
            card += "\r\n";
        card += "END:VCARD\r\n";
        const Addressee a = VCardConverter().parseVCard(card);
        const VCardProperty::List props = a.properties();
        if (props.isEmpty())
            return VCardProperty();
        return props.first();
    }

    QByteArray write(const VCardProperty &property) const
    {
        QByteArray out;
        VCardWriter::writeProperty(out, property.data(), version);
        // The writer's lines end in CRLF; a card of other line ends keeps its own.
        const QByteArray end = lineEnd();
        if (end != "\r\n")
            out.replace("\r\n", end);
        return out;
    }
};

VCardDocument::VCardDocument()
    : d(new VCardDocumentPrivate)
{
}

VCardDocument::VCardDocument(const VCardDocument &other) = default;
VCardDocument &VCardDocument::operator=(const VCardDocument &other) = default;
VCardDocument::~VCardDocument() = default;

VCardDocument VCardDocument::fromText(const QByteArray &input)
{
    VCardDocument doc;
    VCardDocumentPrivate &p = *doc.d;
    QByteArray text = input;
    // A document works on bytes: UTF-16 text (which phones of some makes
    // export) is edited as the UTF-8 it decodes to.
    if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        // The two bytes of the byte-order mark are skipped. The text is UTF-8 from here on, and
        // toText() gives it back as such.
        auto decoder = QStringDecoder(text.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString decoded = decoder(text.mid(2));
        text = decoded.toUtf8();
    }
    qsizetype pos = 0;
    // Find BEGIN:VCARD.
    while (pos < text.size()) {
        const Physical ph = physicalAt(text, pos);
        QByteArray line = text.mid(ph.begin, ph.end - ph.begin);
        // The mark is dropped for the comparison alone; beginLine is cut from the text with it, so
        // it is written back.
        if (line.startsWith("\xEF\xBB\xBF"))
            line = line.mid(3);
        if (isBeginVCard(line)) {
            p.before = text.left(ph.begin);
            p.beginLine = text.mid(ph.begin, ph.next - ph.begin);
            pos = ph.next;
            break;
        }
        pos = ph.next;
    }
    if (p.beginLine.isEmpty())
        return VCardDocument();

    // Follows the latest VERSION line seen, as unindented base64 lines continue a value in 2.1
    // alone.
    bool version21 = false;
    QByteArray readAs; // a second VERSION line makes the reader read what follows in that version
    // vCard 2.1 writes an embedded card as an empty AGENT line followed by its own BEGIN:VCARD,
    // which must not be taken for the start of the next card.
    bool lastWasEmptyAgent = false;
    int depth = 0; // inside a card embedded in an AGENT
    while (pos < text.size()) {
        const Physical first = physicalAt(text, pos);
        qsizetype next = first.next;
        QByteArray logical = text.mid(first.begin, first.end - first.begin);
        // Continuations: folded lines, soft line breaks, 2.1 base64 blocks.
        for (;;) {
            if (next >= text.size())
                break;
            const Physical ph = physicalAt(text, next);
            // Taken again in each round, since the head itself may be folded and its ':' or coding
            // may arrive with a continuation.
            const QByteArray head = headOf(logical);
            const Coding coding = codingOfHead(head);
            const QByteArray trimmedEnd = trimBlanks(logical);
            // Tested before folding, because after a soft break a blank at the start of the next
            // line is text: "a=" followed by " b" gives "a b". The END test keeps a value that
            // ends in '=' from swallowing the end of the card.
            if (coding == Coding::QuotedPrintable && trimmedEnd.endsWith('=') && logical.contains(':') && !isEndVCard(text, ph)) {
                logical = trimmedEnd.chopped(1) + text.mid(ph.begin, ph.end - ph.begin);
                next = ph.next;
                continue;
            }
            // Just one blank marks the fold and is removed; further blanks belong to the value.
            if (ph.end > ph.begin && isBlank(text.at(ph.begin))) {
                logical += text.mid(ph.begin + 1, ph.end - ph.begin - 1);
                next = ph.next;
                continue;
            }
            if (version21 && coding == Coding::Base64) {
                // The block runs until a line with some other character, such as the ':' of the
                // next property. An empty line stops it as well.
                if (isBase64Text(text.constData() + ph.begin, text.constData() + ph.end) && !isEndVCard(text, ph)) {
                    logical += text.mid(ph.begin, ph.end - ph.begin);
                    next = ph.next;
                    continue;
                }
                // The empty line that closes a 2.1 base64 block belongs to it.
                if (ph.end == ph.begin)
                    next = ph.next;
            }
            break;
        }
        const QByteArray raw = text.mid(first.begin, next - first.begin);
        pos = next;
        const QByteArray head = headOf(logical);
        const QByteArray name = nameOfHead(head);
        const QByteArray value = trimBlanks(logical.mid(head.size() + 1));
        // after starts at this BEGIN, so remainder() begins with that next card. endLine stays
        // empty, and valid is set below the loop.
        if (name == "BEGIN" && upper(value) == "VCARD" && depth == 0 && !lastWasEmptyAgent) {
            // The card lacked its END: it ends where the next begins.
            p.after = text.mid(first.begin);
            break;
        }
        // Set after the test above, which needs to know about the line before this one, and worked
        // out afresh for the next line.
        lastWasEmptyAgent = depth == 0 && name == "AGENT" && value.isEmpty();
        if (name == "BEGIN" && upper(value) == "VCARD") {
            ++depth;
            // The embedded card's lines are glued to the AGENT line, so that it is replaced or
            // removed as a whole. depth counts nested cards, each END closing one.
            if (!p.lines.isEmpty())
                p.lines.last().raw += raw;
            continue;
        }
        if (depth > 0) {
            if (name == "END" && upper(value) == "VCARD")
                --depth;
            if (!p.lines.isEmpty())
                p.lines.last().raw += raw;
            continue;
        }
        if (name == "END" && upper(value) == "VCARD") {
            p.endLine = raw;
            p.after = text.mid(pos);
            p.valid = true;
            break;
        }
        if (name == "VERSION" && p.versionLine.isEmpty()) {
            p.versionLine = raw;
            // Counts the lines that came before VERSION, 0 when it directly follows BEGIN;
            // cardText() puts it back at that place.
            p.versionIndex = p.lines.size();
            p.versionText = value;
            version21 = value == "2.1" || value == "2.0";
            p.version = version21 ? VCardConverter::v2_1 : value == "4.0" ? VCardConverter::v4_0 : VCardConverter::v3_0;
            continue;
        }
        if (name == "VERSION") {
            // A further VERSION line stays among the lines and alters just how it and later lines
            // are read; edited lines are still written in the version of the first.
            version21 = value == "2.1" || value == "2.0";
            readAs = version21 ? QByteArrayLiteral("2.1") : QByteArrayLiteral("3.0");
        }
        p.lines.append(Line {raw, name, false, readAs});
    }
    // A card without END ends where the text or the next card begins.
    p.valid = true;
    // versionLine stays empty, so toText() adds no VERSION, while single lines are read as 3.0.
    if (p.versionLine.isEmpty()) {
        p.versionIndex = 0;
        p.versionText = "3.0";
    }
    return doc;
}

// Starts from a card without properties and adds them through the same calls that edit one, then
// fills in what is missing. The conversion comes last because it judges the finished list of
// lines.
VCardDocument VCardDocument::create(const VCardProperty::List &properties, VCardConverter::Version version, const QDateTime &now)
{
    QByteArray text = "BEGIN:VCARD\r\n";
    text += version == VCardConverter::v2_1 ? "VERSION:2.1\r\n" : version == VCardConverter::v4_0 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
    text += "END:VCARD\r\n";
    VCardDocument doc = fromText(text);
    bool hasUid = false;
    bool hasFn = false;
    for (const VCardProperty &property : properties) {
        hasUid = hasUid || property.name() == "UID";
        hasFn = hasFn || property.name() == "FN";
        doc.insertProperty(doc.count(), property);
    }
    // 3.0 and 4.0 require FN; made from N when only that was given.
    if (!hasFn && version != VCardConverter::v2_1) {
        QString fn;
        for (const VCardProperty &property : properties) {
            if (property.name() == "N") {
                const QStringList parts = property.components();
                QStringList names;
                // N holds family name, given name, further names, prefix and suffix. This order
                // reads them as a full name: "Doe;Ann;;Dr.;" gives "Dr. Ann Doe".
                for (int i : {3, 1, 2, 0, 4}) {
                    if (i < parts.size() && !parts.at(i).isEmpty())
                        names << parts.at(i);
                }
                fn = names.join(QLatin1Char(' '));
                break;
            }
        }
        // Index 0 is still behind VERSION: versionIndex is 0, and cardText() writes VERSION before
        // the line of the same index.
        doc.insertProperty(0, VCardProperty("FN", fn));
    }
    if (!hasUid)
        doc.insertProperty(doc.count(),
                           VCardProperty("UID", QLatin1String("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    doc.touchRevision(now);
    doc.convertWhereNeeded();
    return doc;
}

bool VCardDocument::isNull() const
{
    return !d->valid;
}

VCardConverter::Version VCardDocument::version() const
{
    return d->version;
}

QByteArray VCardDocument::toText() const
{
    if (!d->valid)
        return QByteArray();
    return d->before + d->cardText() + d->after;
}

QByteArray VCardDocument::remainder() const
{
    return d->after;
}

Addressee VCardDocument::addressee() const
{
    if (!d->valid)
        return Addressee();
    return VCardConverter().parseVCard(d->cardText());
}

int VCardDocument::count() const
{
    return d->lines.size();
}

QByteArray VCardDocument::lineText(int index) const
{
    // value() gives an empty Line for an index out of range, hence empty bytes here; name() and
    // isChanged() work the same way.
    return d->lines.value(index).raw;
}

VCardProperty VCardDocument::property(int index) const
{
    if (index < 0 || index >= d->lines.size())
        return VCardProperty();
    return d->parse(d->lines.at(index).raw, d->lines.at(index).readAs);
}

QByteArray VCardDocument::name(int index) const
{
    return d->lines.value(index).name;
}

QList<int> VCardDocument::indexesOf(const QByteArray &name) const
{
    const QByteArray wanted = upper(name);
    QList<int> out;
    for (int i = 0; i < d->lines.size(); ++i) {
        if (d->lines.at(i).name == wanted)
            out.append(i);
    }
    return out;
}

bool VCardDocument::isChanged(int index) const
{
    return d->lines.value(index).changed;
}

void VCardDocument::replaceProperty(int index, const VCardProperty &property)
{
    // Q_ASSERT checks in debug builds alone, so callers must pass an index below count().
    Q_ASSERT(index >= 0 && index < d->lines.size());
    Line &line = d->lines[index];
    line.raw = d->write(property);
    line.name = property.name();
    line.changed = true;
    // The new text is in the card's own version, so the version noted for the old line no longer
    // applies.
    line.readAs.clear();
}

void VCardDocument::insertProperty(int index, const VCardProperty &property)
{
    Q_ASSERT(index >= 0 && index <= d->lines.size());
    // versionIndex counts the lines before VERSION and grows with them. At an equal index the new
    // line lands behind VERSION and the count stays.
    if (index < d->versionIndex)
        ++d->versionIndex;
    d->lines.insert(index, Line {d->write(property), property.name(), true, QByteArray()});
}

void VCardDocument::removeLine(int index)
{
    Q_ASSERT(index >= 0 && index < d->lines.size());
    d->lines.removeAt(index);
    if (d->versionIndex > index)
        --d->versionIndex;
}

// Builds a new property from the value and hands it the old line's group and parameters. For a TEL
// line with "tel:+4930" the value "+4940" becomes "tel:+4940".
void VCardDocument::changeValue(int index, const QString &value)
{
    VCardProperty old = property(index);
    // A line the reader could not use still has its stored name, which is enough to build a new
    // property.
    if (old.isNull())
        old = VCardProperty(name(index));
    VCardProperty fresh = makeProperty(old.name(), QStringList(), value);
    // A 4.0 number given as a URI stays one.
    if (old.name() == "TEL" && old.rawValue().startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)
        && !value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        fresh.setRawValue(QLatin1String("tel:") + fresh.rawValue());
    fresh.setGroup(old.group());
    fresh.setParameters(old.parameters());
    replaceProperty(index, fresh);
}

QList<int> VCardDocument::find(const QByteArray &name, const QStringList &types, const QString &value) const
{
    const QByteArray wanted = upper(name);
    QList<int> out;
    for (int i = 0; i < d->lines.size(); ++i) {
        if (d->lines.at(i).name != wanted)
            continue;
        const VCardProperty p = property(i);
        bool typesMatch = true;
        // Each type asked for must be present; an empty list matches any line of the name.
        for (const QString &type : types)
            typesMatch = typesMatch && p.hasType(type);
        if (!typesMatch)
            continue;
        // A null value means any value; an empty string that is not null is compared.
        if (!value.isNull()) {
            // Built like a new property so that both sides are compared in the same form:
            // "Doe;Ann" for N is padded to five parts first.
            const VCardProperty given = makeProperty(wanted, QStringList(), value);
            bool same;
            if (wanted == "TEL") {
                // "+49 30-12" and "+493012" agree in their digits. Text without digits matches no
                // number, as two empty results would otherwise be equal.
                same = !digitsOf(value).isEmpty() && digitsOf(p.text()) == digitsOf(value);
            } else if (wanted == "EMAIL") {
                same = p.text().trimmed().compare(value.trimmed(), Qt::CaseInsensitive) == 0;
            } else if (listNames().contains(wanted)) {
                same = p.listValues() == given.listValues();
            } else {
                same = p.components() == given.components();
            }
            if (!same)
                continue;
        }
        out.append(i);
    }
    return out;
}

// The first matching line is kept and changed in place, the others are removed, and further values
// follow it. An empty list of values removes the matching lines.
void VCardDocument::setField(const QByteArray &name, const QStringList &types, const QStringList &values)
{
    const QList<int> lines = find(name, types);
    if (values.isEmpty()) {
        // From the back, so that a removal does not shift the indexes still to come.
        for (qsizetype k = lines.size() - 1; k >= 0; --k)
            removeLine(lines.at(k));
        return;
    }
    if (lines.isEmpty()) {
        for (const QString &value : values)
            addValue(name, types, value);
        return;
    }
    for (qsizetype k = lines.size() - 1; k >= 1; --k)
        removeLine(lines.at(k));
    const int at = lines.first();
    changeValue(at, values.first());
    if (!types.isEmpty()) {
        // The types asked for replace those the line had.
        VCardProperty p = makeProperty(name, types, values.first());
        // Read after changeValue(), so the group and the parameters other than TYPE come from the
        // line as it now stands.
        const VCardProperty old = property(at);
        p.setGroup(old.group());
        for (const VCardProperty::Parameter &param : old.parameters()) {
            if (param.name != "TYPE")
                p.addParameter(param.name, param.value);
        }
        replaceProperty(at, p);
    }
    // With at 3 and three values, the second goes to 4 and the third to 5, which keeps their
    // order.
    for (qsizetype k = 1; k < values.size(); ++k)
        insertProperty(at + int(k), makeProperty(name, types, values.at(k)));
}

void VCardDocument::addValue(const QByteArray &name, const QStringList &types, const QString &value)
{
    const QList<int> same = indexesOf(name);
    // A new line joins those of its name when there are some. With FN, TEL, PHOTO a second TEL
    // goes to index 2, and so does a first EMAIL, before PHOTO.
    int at = same.isEmpty() ? count() : same.last() + 1;
    // New fields go before REV and before the photo's long block, where people look for them.
    if (same.isEmpty()) {
        for (int i = 0; i < count(); ++i) {
            if (d->lines.at(i).name == "REV" || d->lines.at(i).name == "PHOTO" || d->lines.at(i).name == "UID") {
                at = i;
                break;
            }
        }
    }
    insertProperty(at, makeProperty(name, types, value));
}

int VCardDocument::removeValues(const QByteArray &name, const QStringList &types, const QString &value)
{
    const QList<int> lines = find(name, types, value);
    for (qsizetype k = lines.size() - 1; k >= 0; --k)
        removeLine(lines.at(k));
    return int(lines.size());
}

void VCardDocument::touchRevision(const QDateTime &now)
{
    // The letters in quotes are literal: 14:07:09 UTC on 5 March 2024 gives "20240305T140709Z".
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QList<int> rev = indexesOf("REV");
    if (rev.isEmpty()) {
        insertProperty(count(), VCardProperty("REV", stamp));
        return;
    }
    VCardProperty p("REV");
    p.setRawValue(stamp);
    const VCardProperty old = property(rev.first());
    p.setGroup(old.group());
    replaceProperty(rev.first(), p);
}

bool VCardDocument::existsIn21(const QByteArray &name)
{
    static const QList<QByteArray> names = {"FN",     "N",   "PHOTO", "BDAY",  "ADR",  "LABEL",   "TEL",   "EMAIL",
                                            "MAILER", "TZ",  "GEO",   "TITLE", "ROLE", "LOGO",    "AGENT", "ORG",
                                            "NOTE",   "REV", "SOUND", "URL",   "UID",  "VERSION", "KEY"};
    const QByteArray n = upper(name);
    return n.startsWith("X-") || names.contains(n);
}

void VCardDocument::convertWhereNeeded()
{
    if (!d->valid || d->version != VCardConverter::v2_1)
        return;
    bool needed = false;
    // Just lines written by an edit count, so a 2.1 card that was read with such a property is
    // left alone until that line itself is changed.
    for (const Line &line : std::as_const(d->lines))
        needed = needed || (line.changed && !existsIn21(line.name));
    if (!needed)
        return;
    // The whole card is read in its old version and written as 3.0, so its lines no longer have
    // the bytes they were read with; the text around it does.
    const Addressee card = addressee();
    const QByteArray converted = VCardConverter().createVCard(card, VCardConverter::v3_0);
    VCardDocument fresh = fromText(converted);
    // The converted card keeps the original's line ends and surroundings.
    VCardDocumentPrivate &n = *fresh.d;
    const QByteArray end = d->lineEnd();
    if (end != "\r\n") {
        n.beginLine.replace("\r\n", end);
        n.versionLine.replace("\r\n", end);
        n.endLine.replace("\r\n", end);
        for (Line &line : n.lines)
            line.raw.replace("\r\n", end);
    }
    n.before = d->before;
    n.after = d->after;
    for (Line &line : n.lines)
        line.changed = true;
    // The converted state takes the place of the old one. Lines may stand elsewhere in it, so
    // indexes taken before the call must be looked up again.
    d = fresh.d;
}

// Chooses by name how the value is stored: as components, list items, a raw URI or plain text.
// Types are added last, one TYPE parameter each.
VCardProperty VCardDocument::makeProperty(const QByteArray &name, const QStringList &types, const QString &value)
{
    VCardProperty p(name);
    const QByteArray n = p.name();
    if (structuredNames().contains(n)) {
        // Parts are separated by ';'; a '\;' keeps a semicolon inside a part.
        QStringList parts;
        QString part;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            // For ORG, "A\;B;C" gives the parts "A;B" and "C"; a backslash before another
            // character stays.
            if (c == QLatin1Char('\\') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char(';')) {
                part.append(QLatin1Char(';'));
                ++i;
            } else if (c == QLatin1Char(';')) {
                parts.append(part);
                part.clear();
            } else {
                part.append(c);
            }
        }
        // The last part has no ';' after it. An empty value thus gives one empty part, which the
        // padding turns into five for N.
        parts.append(part);
        // N has five parts and ADR seven; readers count them.
        const int wanted = n == "N" ? 5 : n == "ADR" ? 7 : 0;
        while (parts.size() < wanted)
            parts.append(QString());
        p.setComponents(parts);
    } else if (listNames().contains(n)) {
        QStringList items = value.split(QLatin1Char(','));
        for (QString &item : items)
            item = item.trimmed();
        items.removeAll(QString());
        p.setListValues(items);
    } else if (uriNames().contains(n)) {
        p.setRawValue(value);
        if (isBinaryByDefault(n))
            p.addParameter("VALUE", QStringLiteral("uri"));
    } else {
        p.setText(value);
    }
    for (const QString &type : types)
        p.addParameter("TYPE", type);
    return p;
}

} // namespace VyContacts
