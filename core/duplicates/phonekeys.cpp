/*
 * Turns written phone numbers into keys that can be compared: tail() takes trailing digits
 * cheaply, e164() gives the international form checked by libphonenumber. The free e164() and
 * Reader both try readPlainly() first and go to the full parse when it gives up or its result is
 * not valid. Reader keeps two caches, one by written text and one by country code and national
 * number, which hold for its one region only. uncheckedKey() and mayBeValid() rest on the plain
 * reading alone and leave the caches untouched.
 */
#include "phonekeys_p.h"

#include <QLocale>

#include <phonenumbers/phonenumberutil.h>

using namespace Sorevan;

// Letters before the first digit are skipped, those after it end the number: "Tel. 030 1234567
// ext. 23" gives "1234567".
QByteArray PhoneKeys::tail(const QString &number)
{
    QByteArray digits;
    digits.reserve(number.size());
    for (QChar c : number) {
        const char16_t u = c.unicode();
        // ASCII is decided by comparison, without a Unicode lookup. Digits of other scripts go
        // through digitValue() and are stored as ASCII, so they give the same key.
        const int value = u < 0x80 ? (u >= u'0' && u <= u'9' ? int(u - u'0') : -1) : c.digitValue();
        if (value >= 0) {
            digits.append(char('0' + value));
        } else if ((u < 0x80 ? (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') : c.isLetter()) || c == u';' || c == u',') {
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

namespace
{
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// Leaves @p fixedLine untouched when the number is invalid, so callers start it at false. A number
// that may be fixed or mobile also gives false.
QString checked(const PhoneNumberUtil *util, const PhoneNumber &number, bool *fixedLine)
{
    // The type check includes the validity check (an invalid number has no
    // type), so one call answers both.
    const PhoneNumberUtil::PhoneNumberType type = util->GetNumberType(number);
    if (type == PhoneNumberUtil::UNKNOWN) {
        return {};
    }
    if (fixedLine) {
        *fixedLine = type == PhoneNumberUtil::FIXED_LINE;
    }
    std::string formatted;
    util->Format(number, PhoneNumberUtil::E164, &formatted);
    return QString::fromStdString(formatted);
}

// Numbers as people write them, mostly: "+49 170 1234567", "0049 (0)170
// 1234567", "0170/1234567", "8 (912) 345-67-89". Reading these by hand and
// letting the library only check the result costs a third of a full parse;
// anything else (letters, Italian leading zeros, other dialling prefixes)
// takes the full parse. @p regionCountryCode and @p trunk are those of the
// region the number is read with.
bool readPlainly(const PhoneNumberUtil *util, const QString &text, int regionCountryCode, const std::string &trunk, int *countryCodeOut,
                 quint64 *nationalNumber)
{
    // Has to happen before brackets are skipped below: "+49 (0)170" would otherwise keep a zero
    // that belongs to no international number.
    QString written = text;
    written.remove(QLatin1String("(0)"));
    bool international = false;
    std::string digits;
    for (QChar c : std::as_const(written)) {
        // Only one plus, ahead of the first digit, is accepted; another one ends in the refusal
        // below.
        if (c == u'+' && digits.empty() && !international) {
            international = true;
        } else if (c >= u'0' && c <= u'9') {
            digits.push_back(char(c.unicode()));
        } else if (c == u' ' || c == u'-' || c == u'/' || c == u'.' || c == u'(' || c == u')') {
            continue;
        } else {
            return false;
        }
    }
    int countryCode = 0;
    // "0049 170" becomes "49170". Regions with country code 1 are left out, as they dial 011 for
    // abroad.
    if (!international && digits.size() > 2 && digits.compare(0, 2, "00") == 0 && regionCountryCode != 1) {
        international = true;
        digits.erase(0, 2);
    }
    if (international) {
        // Country codes have one to three digits and none begins another, so the first known one
        // is the right one: for "49170" the 4 is unknown and 49 is taken.
        for (size_t length = 1; length <= 3 && length < digits.size(); ++length) {
            const int candidate = std::stoi(digits.substr(0, length));
            std::string code;
            util->GetRegionCodeForCountryCode(candidate, &code);
            if (code != "ZZ") {
                countryCode = candidate;
                digits.erase(0, length);
                break;
            }
        }
    } else {
        // In a region with trunk prefix "0" and code 49, "0170 1234567" becomes 49 and 1701234567.
        // An unknown region has code 0 and is refused below.
        countryCode = regionCountryCode;
        if (!trunk.empty() && digits.compare(0, trunk.size(), trunk) == 0) {
            digits.erase(0, trunk.size());
        }
    }
    // A leading zero would be lost in the integer, so such numbers go to the full parse. Seventeen
    // digits fit in 64 bits, and the size tests keep front() off an empty string.
    if (countryCode == 0 || digits.size() < 4 || digits.size() > 17 || digits.front() == '0') {
        return false;
    }
    *countryCodeOut = countryCode;
    *nationalNumber = std::stoull(digits);
    return true;
}

PhoneNumber plainNumber(int countryCode, quint64 nationalNumber)
{
    PhoneNumber number;
    number.set_country_code(countryCode);
    number.set_national_number(nationalNumber);
    return number;
}

std::string trunkPrefixOf(const PhoneNumberUtil *util, const std::string &region)
{
    std::string trunk;
    // The flag asks for digits only, because the prefix is compared with a string of bare digits.
    util->GetNddPrefixForRegion(region, true, &trunk);
    return trunk;
}

QString fullyParsed(const PhoneNumberUtil *util, const QString &number, const std::string &region, bool *fixedLine)
{
    PhoneNumber parsed;
    if (util->Parse(number.toStdString(), region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return {};
    }
    return checked(util, parsed, fixedLine);
}
}

QString PhoneKeys::e164(const QString &number, const QString &region, bool *fixedLine)
{
    if (fixedLine) {
        *fixedLine = false;
    }
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    const std::string regionCode = region.toStdString();
    int countryCode = 0;
    quint64 nationalNumber = 0;
    if (readPlainly(util, number, util->GetCountryCodeForRegion(regionCode), trunkPrefixOf(util, regionCode), &countryCode,
                    &nationalNumber)) {
        const QString e164 = checked(util, plainNumber(countryCode, nationalNumber), fixedLine);
        // An invalid plain reading is not final: the full parse knows more dialling prefixes and
        // may still read the number.
        if (!e164.isEmpty()) {
            return e164;
        }
    }
    return fullyParsed(util, number, regionCode, fixedLine);
}

PhoneKeys::Reader::Reader(const QString &region)
    : m_region(region.toStdString())
{
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    m_regionCountryCode = util->GetCountryCodeForRegion(m_region);
    m_trunkPrefix = trunkPrefixOf(util, m_region);
}

// Numbers that cannot be read are cached as well, with an empty result, so they are not parsed
// again. read() does not touch m_written, so looking up first and inserting afterwards is sound.
QString PhoneKeys::Reader::e164(const QString &number, bool *fixedLine)
{
    auto it = m_written.constFind(number);
    if (it == m_written.cend()) {
        it = m_written.insert(number, read(number));
    }
    if (fixedLine) {
        *fixedLine = it->fixedLine;
    }
    return it->e164;
}

// "0170 1234567" and "+49 170 1234567", read for Germany, share the key (49, 1701234567), so the
// library checks the pair once. Invalid pairs are remembered too.
PhoneKeys::Reader::Reading PhoneKeys::Reader::checkedPlain(int countryCode, quint64 nationalNumber)
{
    const QPair<int, quint64> key(countryCode, nationalNumber);
    auto it = m_plain.constFind(key);
    if (it == m_plain.cend()) {
        Reading reading;
        reading.e164 = checked(PhoneNumberUtil::GetInstance(), plainNumber(countryCode, nationalNumber), &reading.fixedLine);
        it = m_plain.insert(key, reading);
    }
    return *it;
}

PhoneKeys::Reader::Reading PhoneKeys::Reader::read(const QString &number)
{
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    int countryCode = 0;
    quint64 nationalNumber = 0;
    Reading reading;
    if (readPlainly(util, number, m_regionCountryCode, m_trunkPrefix, &countryCode, &nationalNumber)) {
        reading = checkedPlain(countryCode, nationalNumber);
        if (!reading.e164.isEmpty()) {
            return reading;
        }
    }
    reading.e164 = fullyParsed(util, number, m_region, &reading.fixedLine);
    return reading;
}

// Nothing is checked against a numbering plan, so a key does not mean that the number exists.
QString PhoneKeys::Reader::uncheckedKey(const QString &number)
{
    int countryCode = 0;
    quint64 nationalNumber = 0;
    if (!readPlainly(PhoneNumberUtil::GetInstance(), number, m_regionCountryCode, m_trunkPrefix, &countryCode, &nationalNumber)) {
        return {};
    }
    return u'+' + QString::number(countryCode) + QString::number(nationalNumber);
}

bool PhoneKeys::Reader::mayBeValid(const QString &number)
{
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    int countryCode = 0;
    quint64 nationalNumber = 0;
    if (!readPlainly(util, number, m_regionCountryCode, m_trunkPrefix, &countryCode, &nationalNumber)) {
        return true;
    }
    // Looks at the length only, so true still leaves the number to be checked by e164().
    return util->IsPossibleNumber(plainNumber(countryCode, nationalNumber));
}

QString PhoneKeys::defaultRegion()
{
    const QLocale locale = QLocale::system();
    if (locale.territory() == QLocale::AnyTerritory) {
        // With "ZZ" there is no country code to fall back on, so readPlainly() accepts only
        // numbers written with "+" or "00".
        return QStringLiteral("ZZ");
    }
    const QString code = QLocale::territoryToCode(locale.territory());
    return code.isEmpty() ? QStringLiteral("ZZ") : code;
}
