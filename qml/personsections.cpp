#include "personsections.h"

#include "declarative_debug.h"

#include <unicode/alphaindex.h>
#include <unicode/locid.h>

#include <QList>

class PersonSectionsPrivate
{
public:
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
    // Per bucket, the label shown: null for the buckets between and after the
    // alphabets (ICU labels them with an ellipsis), where the name's own first
    // letter is shown.
    QList<QString> labels;
};

namespace
{
const QString numberSign = QStringLiteral("#");

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// Outside the alphabet of the index: the first letter itself, without its
// accents, for names of another script.
QString firstLetter(const QString &name)
{
    const QString decomposed = name.left(4).normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        if (c.isLetter()) {
            return QString(c).toUpper();
        }
        if (!c.isMark()) {
            break;
        }
    }
    return numberSign;
}
}

PersonSections::PersonSections(const QLocale &locale)
    : d(new PersonSectionsPrivate)
{
    UErrorCode status = U_ZERO_ERROR;
    QString name = locale.name();
    if (locale.language() == QLocale::C) {
        name = QStringLiteral("en_US");
    }
    icu::AlphabeticIndex builder(icu::Locale(name.toLatin1().constData()), status);
    // Latin names are common everywhere: a Russian address book files
    // "Anna" under "A", not under an ellipsis.
    builder.addLabels(icu::Locale::getEnglish(), status);
    d->index.reset(builder.buildImmutableIndex(status));
    if (U_FAILURE(status) || !d->index) {
        qCWarning(LX_PEOPLE_DECLARATIVE) << "cannot build the alphabetic index for" << name << u_errorName(status);
        d->index.reset();
        return;
    }
    for (int32_t i = 0; i < d->index->getBucketCount(); ++i) {
        const icu::AlphabeticIndex::Bucket *bucket = d->index->getBucket(i);
        QString label;
        if (bucket && bucket->getLabelType() == U_ALPHAINDEX_NORMAL) {
            label = fromIcu(bucket->getLabel());
        } else if (bucket && bucket->getLabelType() == U_ALPHAINDEX_UNDERFLOW) {
            // Before the first letter: digits, symbols, nothing.
            label = numberSign;
        }
        d->labels.append(label);
    }
}

PersonSections::~PersonSections() = default;

QString PersonSections::labelFor(const QString &name) const
{
    if (!d->index) {
        return firstLetter(name);
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t bucket = d->index->getBucketIndex(toIcu(name), status);
    if (U_FAILURE(status) || bucket < 0 || bucket >= d->labels.size()) {
        return numberSign;
    }
    const QString &label = d->labels.at(bucket);
    return label.isNull() ? firstLetter(name) : label;
}
