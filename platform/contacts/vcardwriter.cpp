#include "addressee_p.h"
#include "textcodec_p.h"
#include "vcardproperty_p.h"
#include "vcardwriter_p.h"

namespace VyContacts
{

using namespace TextCodec;

namespace
{

// Counted without the CRLF.
constexpr qsizetype foldWidth = 75;

// Appends @p line and CRLF, folded so that no physical line exceeds 75
// octets; a fold never splits a UTF-8 sequence nor follows a '='.
void appendFolded(QByteArray &out, const QByteArray &line)
{
    const char *s = line.constData();
    const qsizetype n = line.size();
    qsizetype pos = 0;
    qsizetype width = foldWidth;
    // A rest that just fits is not folded. A line of 100 ASCII letters goes out as 75 octets, then
    // a space and the other 25.
    while (n - pos > width) {
        qsizetype cut = pos + width;
        // s[cut] would open the next line, so the cut moves back while that byte continues a UTF-8
        // sequence. A two-byte character on octets 75 and 76 moves down whole, leaving a line of
        // 74. The lower bound keeps at least one byte on the line, so the outer loop advances.
        while (cut > pos + 1 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        // A line ending in '=' could be taken for a quoted-printable soft
        // line break by a reader that looks at the head read so far; readers
        // allow white space after that '=', so it must not end in "= " either.
        for (;;) {
            qsizetype t = cut;
            while (t > pos + 1 && (s[t - 1] == ' ' || s[t - 1] == '\t'))
                --t;
            if (t <= pos + 1 || s[t - 1] != '=')
                break;
            // The byte before the new cut may be another '=', as in "==", so the test runs again.
            cut = t - 1;
        }
        out.append(s + pos, cut - pos);
        out.append("\r\n ", 3);
        pos = cut;
        // The space that marks a continuation takes one of the 75 octets.
        width = foldWidth - 1;
    }
    out.append(s + pos, n - pos);
    out.append("\r\n", 2);
}

bool needsQuotes(const QString &value)
{
    // Readers trim unquoted values.
    if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()))
        return true;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        // Outside quotes these would end the value or split it in two.
        if (u == ':' || u == ';' || u == ',')
            return true;
    }
    return false;
}

// Parameter values cannot hold '"' or line breaks: they are written with
// the ^-escapes, and '^' itself doubled.
QByteArray parameterValueBytes(const QString &value)
{
    QString v;
    v.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '^':
            v.append(QLatin1String("^^"));
            break;
        case '"':
            v.append(QLatin1String("^'"));
            break;
        case '\n':
            v.append(QLatin1String("^n"));
            break;
        // Dropped, so that CRLF gives a single ^n.
        case '\r':
            break;
        default:
            v.append(c);
            break;
        }
    }
    QByteArray bytes = v.toUtf8();
    // A '"' within the value has already become ^' here, so the outer quotes are the only ones:
    // a"b;c goes out as "a^'b;c".
    if (needsQuotes(v))
        bytes = '"' + bytes + '"';
    return bytes;
}

QByteArray rawValueBytes(const QString &raw)
{
    // A stored value never holds raw line breaks; one set through the API might.
    if (!raw.contains(QLatin1Char('\n')) && !raw.contains(QLatin1Char('\r')))
        return raw.toUtf8();
    QString fixed = raw;
    // CRLF has to go first, or its two characters would be replaced one by one and give two line
    // breaks.
    fixed.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    fixed.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    fixed.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return fixed.toUtf8();
}

void appendHead(QByteArray &line, const QByteArray &group, const QByteArray &name)
{
    if (!group.isEmpty()) {
        line.append(group);
        line.append('.');
    }
    line.append(name);
}

void appendParameters(QByteArray &line, const VCardProperty::ParameterList &params, VCardConverter::Version version)
{
    for (const VCardProperty::Parameter &param : params) {
        // 2.1 writes a type as a bare word: the entries HOME and WORK give ;HOME;WORK, where 3.0
        // gets ;TYPE=HOME;TYPE=WORK.
        if (version == VCardConverter::v2_1 && param.name == "TYPE") {
            line.append(';');
            line.append(parameterValueBytes(param.value));
            continue;
        }
        // 4.0 marks a preferred entry with a parameter of its own rather than with a type.
        if (version == VCardConverter::v4_0 && param.name == "TYPE"
            && param.value.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0) {
            line.append(";PREF=1");
            continue;
        }
        line.append(';');
        line.append(param.name);
        line.append('=');
        line.append(parameterValueBytes(param.value));
    }
}

// vCard 2.1 text: only ';' is escaped, line breaks and non-ASCII text go
// quoted-printable.
void appendValue21(QByteArray &line, const PropertyData &p, QByteArray &out)
{
    // Splitting before unescaping keeps the structural ';' apart from those within a part. The
    // stored a\,b\;c;d comes out as a,b\;c;d.
    QStringList parts = splitRawComponents(p.value);
    for (QString &part : parts) {
        part = VCardProperty::unescape(part);
        part.replace(QLatin1Char(';'), QLatin1String("\\;"));
    }
    const QByteArray text = parts.join(QLatin1Char(';')).toUtf8();
    const bool plain = isAscii(text.constData(), text.size()) && !text.contains('\n');
    if (plain) {
        line.append(':');
        line.append(text);
        appendFolded(out, line);
        return;
    }
    QByteArray crlf = text;
    // unescape() yields bare LF, while encoded text carries its line breaks as CRLF.
    crlf.replace("\n", "\r\n");
    line.append(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:");
    out.append(line);
    // Head and text share the first physical line, so the head's length is passed along. The
    // result must not go through appendFolded(), whose added spaces would become part of the text.
    out.append(encodeQuotedPrintable(crlf, line.size()));
    out.append("\r\n", 2);
}

void appendBase64(QByteArray &out, QByteArray line, const QByteArray &data, VCardConverter::Version version)
{
    if (version == VCardConverter::v2_1) {
        // 2.1 readers expect the data on indented lines closed by an empty line.
        line.append(':');
        out.append(line);
        out.append("\r\n", 2);
        const QByteArray b64 = data.toBase64();
        // 72 characters and the two blanks make 74 octets, within the fold width. 72 is also a
        // multiple of four, so no base64 group is split: 100 bytes give 136 characters, written as
        // lines of 72 and 64.
        for (qsizetype i = 0; i < b64.size(); i += 72) {
            out.append("  ", 2);
            out.append(b64.constData() + i, qMin<qsizetype>(72, b64.size() - i));
            out.append("\r\n", 2);
        }
        out.append("\r\n", 2);
        return;
    }
    line.append(':');
    line.append(data.toBase64());
    appendFolded(out, line);
}

} // namespace

namespace
{
// A property of a 4.0 card as 3.0 and 2.1 write it: "PREF=1" is TYPE=pref
// there, a number is a number and not a "tel:" URI, GEO is "lat;lon", and
// an address's LABEL parameter is a LABEL property of its own (written by
// the caller after the address).
PropertyData downgraded(const PropertyData &p, QString *label)
{
    PropertyData out = p;
    out.parameters.clear();
    bool pref = false;
    bool uriValue = false;
    for (const VCardProperty::Parameter &param : p.parameters) {
        if (param.name == "PREF") {
            pref = pref || param.value.trimmed() == QLatin1String("1");
            continue;
        }
        if (param.name == "TYPE" && param.value.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0) {
            pref = true;
            continue;
        }
        if (param.name == "VALUE" && param.value.compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0 && p.name == "TEL") {
            uriValue = true;
            continue;
        }
        if (param.name == "LABEL" && p.name == "ADR") {
            *label = param.value;
            continue;
        }
        out.parameters.append(param);
    }
    if (pref)
        out.parameters.append(VCardProperty::Parameter {QByteArrayLiteral("TYPE"), QStringLiteral("PREF")});
    if ((uriValue || p.name == "TEL") && out.value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        out.value = out.value.mid(4);
    if (p.name == "GEO" && out.value.startsWith(QLatin1String("geo:"), Qt::CaseInsensitive)) {
        // "geo:lat,lon[;params]" is "lat;lon" in 3.0.
        QString coords = out.value.mid(4);
        coords.truncate(coords.indexOf(QLatin1Char(';')) < 0 ? coords.size() : coords.indexOf(QLatin1Char(';')));
        const QStringList parts = coords.split(QLatin1String("\\,"));
        const QStringList plain = parts.size() == 2 ? parts : coords.split(QLatin1Char(','));
        if (plain.size() >= 2)
            out.value = plain.at(0) + QLatin1Char(';') + plain.at(1);
    }
    return out;
}

bool hasFourOnlyForms(const PropertyData &p)
{
    for (const VCardProperty::Parameter &param : p.parameters) {
        if (param.name == "PREF" || (param.name == "LABEL" && p.name == "ADR")
            || (param.name == "VALUE" && p.name == "TEL" && param.value.compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0))
            return true;
    }
    return (p.name == "TEL" && p.value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        || (p.name == "GEO" && p.value.startsWith(QLatin1String("geo:"), Qt::CaseInsensitive));
}
} // namespace

void VCardWriter::writeProperty(QByteArray &out, const PropertyData &given, VCardConverter::Version version)
{
    // Converted once and written as it then is: a value that keeps a 4.0 look
    // ("tel:tel:1", a "geo:" that is no point) is written as it stands.
    PropertyData converted;
    QString label;
    const bool downgrade = version != VCardConverter::v4_0 && !given.isBinary && hasFourOnlyForms(given);
    if (downgrade)
        converted = downgraded(given, &label);
    const PropertyData &p = downgrade ? converted : given;
    if (!label.isEmpty()) {
        PropertyData l;
        l.group = p.group;
        l.name = QByteArrayLiteral("LABEL");
        for (const VCardProperty::Parameter &param : p.parameters) {
            if (param.name == "TYPE")
                l.parameters.append(param);
        }
        // Writers put "\n" in the parameter as RFC 6350's own example does, not "^n".
        label.replace(QLatin1String("\\n"), QLatin1String("\n"));
        label.replace(QLatin1String("\\N"), QLatin1String("\n"));
        l.setText(label);
        PropertyData address = p;
        writeProperty(out, address, version);
        writeProperty(out, l, version);
        return;
    }
    QByteArray line;
    line.reserve(64 + p.value.size());
    appendHead(line, p.group, p.name);
    appendParameters(line, p.parameters, version);
    if (p.isBinary) {
        if (version == VCardConverter::v4_0) {
            line.append(":data:;base64,");
            line.append(p.binary.toBase64());
            appendFolded(out, line);
            return;
        }
        line.append(version == VCardConverter::v2_1 ? ";ENCODING=BASE64" : ";ENCODING=b");
        appendBase64(out, line, p.binary, version);
        return;
    }
    if (version == VCardConverter::v2_1) {
        appendValue21(line, p, out);
        return;
    }
    line.append(':');
    line.append(rawValueBytes(p.value));
    appendFolded(out, line);
}

namespace
{

// The photo's type as a 3.0 parameter. A TYPE value is read as a list, so a
// type holding a comma goes out as MEDIATYPE, which is read whole.
QByteArray photoTypeParameter(const QString &type)
{
    if (type.contains(QLatin1Char(',')))
        return ";MEDIATYPE=" + parameterValueBytes(type);
    return ";TYPE=" + parameterValueBytes(type);
}

} // namespace

void VCardWriter::writePhoto(QByteArray &out, const AddresseePrivate &d, VCardConverter::Version version)
{
    const Picture &photo = d.photo;
    if (photo.isEmpty())
        return;
    QByteArray line;
    appendHead(line, d.photoGroup, QByteArrayLiteral("PHOTO"));
    appendParameters(line, d.photoParameters, version);
    // The upper-case form is for the 2.1 and 3.0 type parameter. 4.0 writes an image/ media type
    // and uses the photo's own spelling.
    const QString type = toUpperAscii(photo.type());
    // A photo that is not held here goes out as a link, one that is held goes out as its bytes.
    if (!photo.isIntern()) {
        if (version == VCardConverter::v4_0) {
            if (!type.isEmpty())
                line.append(";MEDIATYPE=" + parameterValueBytes(QLatin1String("image/") + photo.type()));
        } else {
            line.append(version == VCardConverter::v2_1 ? ";VALUE=URL" : ";VALUE=uri");
            if (!type.isEmpty())
                line.append(photoTypeParameter(type));
        }
        line.append(':');
        line.append(rawValueBytes(photo.url()));
        appendFolded(out, line);
        return;
    }
    if (version == VCardConverter::v4_0) {
        line.append(":data:");
        if (!photo.type().isEmpty())
            line.append("image/" + photo.type().toUtf8());
        line.append(";base64,");
        line.append(photo.rawData().toBase64());
        appendFolded(out, line);
        return;
    }
    line.append(version == VCardConverter::v2_1 ? ";ENCODING=BASE64" : ";ENCODING=b");
    if (!type.isEmpty())
        line.append(photoTypeParameter(type));
    appendBase64(out, line, photo.rawData(), version);
}

void VCardWriter::write(QByteArray &out, const Addressee &addressee, VCardConverter::Version version)
{
    const AddresseePrivate &d = *addressee.d;
    out.append("BEGIN:VCARD\r\n");
    switch (version) {
    case VCardConverter::v2_1:
        out.append("VERSION:2.1\r\n");
        break;
    case VCardConverter::v3_0:
        out.append("VERSION:3.0\r\n");
        break;
    case VCardConverter::v4_0:
        out.append("VERSION:4.0\r\n");
        break;
    }
    // 3.0 requires FN and N, 4.0 FN; an empty one is read back as absent.
    bool hasFn = false;
    bool hasN = false;
    for (const PropertyData &p : d.properties) {
        hasFn = hasFn || p.name == "FN";
        hasN = hasN || p.name == "N";
    }
    // A 2.1 card can thus get an added N, a 4.0 card an added FN, and a 3.0 card both.
    if (!hasFn && version != VCardConverter::v2_1)
        out.append("FN:\r\n");
    if (!hasN && version != VCardConverter::v4_0)
        out.append("N:;;;;\r\n");
    // The index can lie beyond the list, so it is limited to its size. With three properties,
    // index 1 puts the photo between the first and the second, and 3 or more puts it after the
    // last.
    const qsizetype photoIndex = qMin(d.photoIndex, d.properties.size());
    for (qsizetype i = 0; i < d.properties.size(); ++i) {
        if (i == photoIndex)
            writePhoto(out, d, version);
        writeProperty(out, d.properties.at(i), version);
    }
    // Also covers a card without properties, where the loop does not run.
    if (photoIndex >= d.properties.size())
        writePhoto(out, d, version);
    out.append("END:VCARD\r\n");
}

} // namespace VyContacts
