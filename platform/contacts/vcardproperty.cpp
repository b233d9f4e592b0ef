/*
 * Implements the editable form of a vCard property together with the escaping rules its values
 * follow. The value is held in escaped form, so plain text passes through escape() on the way in
 * and unescape() on the way out, while structured and list values are split at unescaped
 * separators before their parts are unescaped. Property and parameter names are upper-cased by the
 * setters, which lets later lookups compare against "TYPE" directly. The data sits behind an
 * implicitly shared pointer: const methods read the shared copy, and a setter detaches before it
 * writes.
 */
#include "vcardproperty.h"
#include "textcodec_p.h"
#include "vcardproperty_p.h"

namespace VyContacts
{

namespace
{

QByteArray upperName(const QByteArray &name)
{
    QByteArray out = name;
    // Iterating by non-const reference detaches the copy, so the caller's array keeps its
    // spelling.
    for (char &c : out)
        c = TextCodec::toUpperAscii(c);
    return out;
}

} // namespace

bool PropertyData::hasParameter(const QByteArray &parameterName) const
{
    for (const VCardProperty::Parameter &p : parameters) {
        if (p.name.compare(parameterName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void PropertyData::removeParameter(const QByteArray &parameterName)
{
    if (!hasParameter(parameterName))
        return;
    parameters.removeIf([&parameterName](const VCardProperty::Parameter &p) {
        return p.name.compare(parameterName, Qt::CaseInsensitive) == 0;
    });
}

void PropertyData::addParameter(const QByteArray &parameterName, const QString &parameterValue)
{
    parameters.append(VCardProperty::Parameter {upperName(parameterName), parameterValue});
}

// The name is compared exactly, which relies on parameter names being stored in upper case. The
// value is compared whole: an entry holding "home,work" does not match "home".
bool PropertyData::hasType(const QString &type) const
{
    for (const VCardProperty::Parameter &p : parameters) {
        if (p.name == "TYPE" && p.value.compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Splits at ';' but leaves the escapes in the parts, so the caller must unescape each one
// afterwards. Empty parts are kept because position carries meaning: "a;;b" gives "a", "" and "b",
// and an empty string gives one empty part.
QStringList splitRawComponents(const QString &raw)
{
    QStringList parts;
    const QChar *s = raw.constData();
    const qsizetype n = raw.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == '\\') {
            // Steps over the escaped character, so "a\;b;c" splits only at the second ';'. A
            // backslash at the very end just ends the loop and stays in the last part.
            ++i;
        } else if (c == ';') {
            parts.append(raw.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(raw.mid(start));
    return parts;
}

VCardProperty::VCardProperty()
    : d(new VCardPropertyPrivate)
{
}

VCardProperty::VCardProperty(const QByteArray &name, const QString &text)
    : d(new VCardPropertyPrivate)
{
    d->data.name = upperName(name);
    d->data.value = escape(text);
}

// Takes the data as it stands, without upper-casing or escaping: names must already be in upper
// case and the value in escaped form.
VCardProperty::VCardProperty(const PropertyData &data)
    : d(new VCardPropertyPrivate)
{
    d->data = data;
}

const PropertyData &VCardProperty::data() const
{
    return d->data;
}

// Defaulted here rather than in the header, where VCardPropertyPrivate is only declared and the
// shared pointer could not copy or destroy it. Move construction leaves the source without data,
// so assign to it before calling its accessors again.
VCardProperty::VCardProperty(const VCardProperty &other) = default;
VCardProperty::VCardProperty(VCardProperty &&other) noexcept = default;
VCardProperty &VCardProperty::operator=(const VCardProperty &other) = default;
VCardProperty &VCardProperty::operator=(VCardProperty &&other) noexcept = default;
VCardProperty::~VCardProperty() = default;

bool VCardProperty::operator==(const VCardProperty &other) const
{
    // Two copies that still share their data are equal without comparing the contents.
    return d == other.d || d->data == other.d->data;
}

bool VCardProperty::isNull() const
{
    return d->data.name.isEmpty();
}

QByteArray VCardProperty::group() const
{
    return d->data.group;
}

void VCardProperty::setGroup(const QByteArray &group)
{
    d->data.group = group;
}

QByteArray VCardProperty::name() const
{
    return d->data.name;
}

void VCardProperty::setName(const QByteArray &name)
{
    d->data.name = upperName(name);
}

VCardProperty::ParameterList VCardProperty::parameters() const
{
    return d->data.parameters;
}

void VCardProperty::setParameters(const ParameterList &parameters)
{
    ParameterList list = parameters;
    for (Parameter &p : list)
        p.name = upperName(p.name);
    d->data.parameters = list;
}

QStringList VCardProperty::parameterValues(const QByteArray &name) const
{
    QStringList values;
    for (const Parameter &p : d->data.parameters) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            values.append(p.value);
    }
    return values;
}

bool VCardProperty::hasParameter(const QByteArray &name) const
{
    for (const Parameter &p : d->data.parameters) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void VCardProperty::addParameter(const QByteArray &name, const QString &value)
{
    d->data.parameters.append(Parameter {upperName(name), value});
}

void VCardProperty::removeParameter(const QByteArray &name)
{
    // The const lookup comes first because the non-const access below would detach shared data
    // even with nothing to remove.
    if (!hasParameter(name))
        return;
    d->data.parameters.removeIf([&name](const Parameter &p) {
        return p.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool VCardProperty::hasType(const QString &type) const
{
    for (const Parameter &p : d->data.parameters) {
        if (p.name == "TYPE" && p.value.compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList VCardProperty::types() const
{
    return parameterValues("TYPE");
}

QString VCardProperty::rawValue() const
{
    return d->data.value;
}

void VCardProperty::setRawValue(const QString &value)
{
    d->data.value = value;
    // Text and binary content exclude each other: setting one clears the other, here and in
    // setBinaryValue().
    d->data.isBinary = false;
    d->data.binary.clear();
}

// Meant for unstructured values: after unescaping, a separator looks the same as a literal
// character, as "a\;b;c" becomes "a;b;c".
QString VCardProperty::text() const
{
    return unescape(d->data.value);
}

void VCardProperty::setText(const QString &text)
{
    setRawValue(escape(text));
}

QStringList VCardProperty::components() const
{
    QStringList parts = splitRawComponents(d->data.value);
    // Unescaping must follow the split, otherwise the "\;" inside a part would turn into a
    // separator.
    for (QString &part : parts)
        part = unescape(part);
    return parts;
}

QStringList VCardProperty::listValues() const
{
    QStringList items;
    const QString &raw = d->data.value;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char16_t c = raw.at(i).unicode();
        if (c == '\\') {
            ++i;
        } else if (c == ',') {
            items.append(unescape(raw.mid(start, i - start)));
            start = i + 1;
        }
    }
    items.append(unescape(raw.mid(start)));
    // Unlike components(), empty items are dropped, so "a,,b" gives "a" and "b", and an empty
    // value gives an empty list.
    items.removeAll(QString());
    return items;
}

void VCardProperty::setListValues(const QStringList &values)
{
    QStringList escaped;
    escaped.reserve(values.size());
    for (const QString &item : values)
        escaped.append(escape(item));
    setRawValue(escaped.join(QLatin1Char(',')));
}

void VCardProperty::setComponents(const QStringList &components)
{
    QStringList escaped;
    escaped.reserve(components.size());
    for (const QString &part : components)
        escaped.append(escape(part));
    // Each part was escaped before joining, so only the ';' added here count as separators when
    // components() splits the value again.
    setRawValue(escaped.join(QLatin1Char(';')));
}

bool VCardProperty::isBinary() const
{
    return d->data.isBinary;
}

QByteArray VCardProperty::binaryValue() const
{
    return d->data.binary;
}

void VCardProperty::setBinaryValue(const QByteArray &data)
{
    d->data.binary = data;
    d->data.isBinary = true;
    d->data.value.clear();
}

QString VCardProperty::escape(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == '\\' || c == ',' || c == ';' || c == '\n' || c == '\r')
            break;
    }
    // Nothing to escape: the shared string is returned without building a new one.
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 8);
    out.append(QStringView(text).left(i));
    for (; i < n; ++i) {
        const QChar ch = text.at(i);
        switch (ch.unicode()) {
        case '\\':
            out.append(QLatin1String("\\\\"));
            break;
        case ',':
            out.append(QLatin1String("\\,"));
            break;
        case ';':
            out.append(QLatin1String("\\;"));
            break;
        case '\r':
            // CR LF counts as one line break. A lone CR or LF is also written as "\n", so
            // unescape() gives back LF whichever form the text had.
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(QLatin1String("\\n"));
            break;
        case '\n':
            out.append(QLatin1String("\\n"));
            break;
        default:
            out.append(ch);
            break;
        }
    }
    return out;
}

QString VCardProperty::unescape(const QString &text)
{
    qsizetype from = text.indexOf(QLatin1Char('\\'));
    if (from < 0)
        return text;
    QString out;
    out.reserve(text.size());
    const QStringView all(text);
    const qsizetype n = text.size();
    qsizetype copied = 0; // what is in out already
    // The text between two escapes goes over in one piece.
    while (from >= 0) {
        out.append(all.mid(copied, from - copied));
        // A lone backslash at the end has no partner and is kept. Setting copied to the full
        // length makes the final append add nothing.
        if (from + 1 == n) {
            out.append(QLatin1Char('\\'));
            copied = n;
            break;
        }
        const QChar next = text.at(from + 1);
        switch (next.unicode()) {
        case 'n':
        case 'N':
            out.append(QLatin1Char('\n'));
            break;
        case '\\':
        case ',':
        case ';':
        // escape() leaves ':' alone, but an escaped one is accepted when reading.
        case ':':
            out.append(next);
            break;
        default:
            // Not an escape we know: keep it as written.
            out.append(QLatin1Char('\\'));
            out.append(next);
            break;
        }
        // Resuming after both characters keeps an escaped backslash from starting another escape:
        // "\\n" gives a backslash and an 'n', not a line break.
        copied = from + 2;
        from = copied < n ? text.indexOf(QLatin1Char('\\'), copied) : -1;
    }
    out.append(all.mid(copied));
    return out;
}

} // namespace VyContacts
