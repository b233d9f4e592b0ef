#ifndef SOREVAN_VCARDPROPERTY_H
#define SOREVAN_VCARDPROPERTY_H

#include "lx6contacts_export.h"

#include <QByteArray>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

namespace VyContacts
{

class VCardPropertyPrivate;
struct PropertyData;

/**
 * One content line of a vCard: an optional group, a name, parameters and a
 * value, as it will be written in vCard 3.0 syntax.
 *
 * Names (of the property and of its parameters) are kept in upper case; the
 * group keeps its spelling. A text value is kept in its escaped form
 * (rawValue(), backslash escapes intact, structure separators ';' and ','
 * untouched), so structured and list values survive reading and writing
 * unchanged; text() and components() give the unescaped text. Transfer
 * encodings and charsets are resolved while reading: a value that was
 * base64 encoded is held as binary data (isBinary()), a quoted-printable or
 * non-UTF-8 value as ordinary text, and the ENCODING and CHARSET parameters
 * are not kept.
 *
 * TYPE parameters hold one value per entry: "TYPE=home,work" and the
 * vCard 2.1 form ";HOME;WORK" both become two TYPE entries.
 */
class LX6CONTACTS_EXPORT VCardProperty
{
public:
    struct Parameter
    {
        QByteArray name;
        QString value;
        bool operator==(const Parameter &other) const { return name == other.name && value == other.value; }
        bool operator!=(const Parameter &other) const { return !(*this == other); }
    };
    typedef QList<Parameter> ParameterList;
    typedef QList<VCardProperty> List;

    VCardProperty();
    /// A text property; @p name is upper-cased, @p text escaped.
    explicit VCardProperty(const QByteArray &name, const QString &text = QString());
    VCardProperty(const VCardProperty &other);
    VCardProperty(VCardProperty &&other) noexcept;
    VCardProperty &operator=(const VCardProperty &other);
    VCardProperty &operator=(VCardProperty &&other) noexcept;
    ~VCardProperty();

    bool operator==(const VCardProperty &other) const;
    bool operator!=(const VCardProperty &other) const { return !(*this == other); }

    /// True for a property without a name.
    bool isNull() const;

    QByteArray group() const;
    void setGroup(const QByteArray &group);
    QByteArray name() const;
    void setName(const QByteArray &name);

    ParameterList parameters() const;
    void setParameters(const ParameterList &parameters);
    /// Values of every parameter called @p name (compared without regard to case), in order.
    QStringList parameterValues(const QByteArray &name) const;
    bool hasParameter(const QByteArray &name) const;
    void addParameter(const QByteArray &name, const QString &value);
    void removeParameter(const QByteArray &name);
    /// True when a TYPE parameter has the value @p type (compared without regard to case).
    bool hasType(const QString &type) const;
    /// Every TYPE value, in order.
    QStringList types() const;

    /// The value as it stands in vCard 3.0 text: escapes and separators kept.
    QString rawValue() const;
    void setRawValue(const QString &value);
    /// The whole value with escapes resolved ("\n" gives a line break).
    QString text() const;
    /// Sets a plain text value, escaping what needs it.
    void setText(const QString &text);
    /// The value split at unescaped ';', each part unescaped.
    QStringList components() const;
    void setComponents(const QStringList &components);
    /// The value split at unescaped ',' (CATEGORIES, NICKNAME), each item unescaped.
    QStringList listValues() const;
    void setListValues(const QStringList &values);

    bool isBinary() const;
    QByteArray binaryValue() const;
    /// Makes this a binary property (written base64 encoded).
    void setBinaryValue(const QByteArray &data);

    /// Text escaping of vCard 3.0 values: backslash, ',', ';' and line breaks.
    static QString escape(const QString &text);
    static QString unescape(const QString &text);

private:
    friend class Addressee;
    friend class VCardDocument;
    friend class VCardDocumentPrivate;
    explicit VCardProperty(const PropertyData &data);
    const PropertyData &data() const;
    QSharedDataPointer<VCardPropertyPrivate> d;
};

} // namespace VyContacts

Q_DECLARE_TYPEINFO(VyContacts::VCardProperty, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(VyContacts::VCardProperty::Parameter, Q_RELOCATABLE_TYPE);

#endif
