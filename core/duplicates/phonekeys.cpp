#include "phonekeys_p.h"

#include <QLocale>

#include <phonenumbers/phonenumberutil.h>

using namespace Sorevan;

QByteArray PhoneKeys::tail(const QString &number)
{
    QByteArray digits;
    digits.reserve(number.size());
    for (QChar c : number) {
        const int value = c.digitValue();
        if (value >= 0) {
            digits.append(char('0' + value));
        } else if (c.isLetter() || c == u';' || c == u',') {
            // "x23", "ext. 23", ";ext=23", pauses: the extension starts here.
            if (!digits.isEmpty()) {
                break;
            }
        }
    }
    if (digits.size() < TailDigits) {
        return {};
    }
    return digits.right(TailDigits);
}

QString PhoneKeys::e164(const QString &number, const QString &region)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util->Parse(number.toStdString(), region.toStdString(), &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return {};
    }
    if (!util->IsValidNumber(parsed)) {
        return {};
    }
    std::string formatted;
    util->Format(parsed, PhoneNumberUtil::E164, &formatted);
    return QString::fromStdString(formatted);
}

QString PhoneKeys::defaultRegion()
{
    const QLocale locale = QLocale::system();
    if (locale.territory() == QLocale::AnyTerritory) {
        return QStringLiteral("ZZ");
    }
    const QString code = QLocale::territoryToCode(locale.territory());
    return code.isEmpty() ? QStringLiteral("ZZ") : code;
}
