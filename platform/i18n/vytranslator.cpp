#include "vytranslator.h"

#include "vyi18n.h"

class VyTranslatorPrivate
{
public:
    QByteArray domain;
};

VyTranslator::VyTranslator(const QByteArray &domain, QObject *parent)
    : QTranslator(parent)
    , d(new VyTranslatorPrivate {domain})
{
}

VyTranslator::~VyTranslator() = default;

QByteArray VyTranslator::domain() const
{
    return d->domain;
}

QString VyTranslator::translate(const char *context, const char *sourceText, const char *disambiguation, int n) const
{
    Q_UNUSED(context)
    if (!sourceText || !*sourceText || d->domain.isEmpty()) {
        return QString();
    }
    const QString source = QString::fromUtf8(sourceText);
    const QString translated = n < 0 ? VyI18n::translate(d->domain.constData(), disambiguation, sourceText)
                                     : VyI18n::translatePlural(d->domain.constData(), disambiguation, sourceText, sourceText, n);
    if (translated != source) {
        return translated;
    }
    // The source is English, whose plural the "(s)" of "%n person(s)" only
    // hints at: without a translation the number still picks the form.
    if (n >= 0 && source.contains(QLatin1String("(s)"))) {
        QString english = source;
        return english.replace(QLatin1String("(s)"), n == 1 ? QString() : QStringLiteral("s"));
    }
    // An empty answer lets Qt ask the next translator or keep the source.
    return QString();
}

bool VyTranslator::isEmpty() const
{
    return false;
}
