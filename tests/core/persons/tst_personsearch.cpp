// The one search rule of the programs: case and accents ignored, every
// name, address and organisation of a card, phone numbers as numbers.

#include "../duplicates/valuecontact.h"

#include <personsearch.h>

#include <QTest>

using Sorevan::AbstractContact;
using Sorevan::PersonSearch;

// Searches one contact for many texts and checks the key that phone numbers are reduced to. The
// contact's name, e-mail address and numbers come as properties, while its street, town, postal
// code, nickname and organisation stand only in the vCard text, so the rows cover both sources.
// Each text is tried on the contact alone and on a list that holds it second.
class PersonSearchTest : public QObject
{
    Q_OBJECT

    static AbstractContact::Ptr contact(const QString &name, const QStringList &emails, const QStringList &phones, const QByteArray &vcard)
    {
        QVariantMap p;
        // An empty name leaves the property out, so the contact has no name instead of a blank
        // one.
        if (!name.isEmpty()) {
            p.insert(AbstractContact::NameProperty, name);
        }
        p.insert(AbstractContact::AllEmailsProperty, emails);
        QVariantList numbers;
        for (const QString &n : phones) {
            numbers << n;
        }
        p.insert(AbstractContact::AllPhoneNumbersProperty, numbers);
        if (!vcard.isEmpty()) {
            p.insert(AbstractContact::VCardProperty, vcard);
        }
        return ValueContact::make(p);
    }

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("found");
        // The letter ł has no Unicode decomposition, so removing accent marks alone would not turn
        // it into l.
        QTest::newRow("accents and case") << "lukasz"
                                          << "DE" << true;
        QTest::newRow("upper case") << "MULLER"
                                    << "DE" << true;
        QTest::newRow("e-mail") << "LM@EXAMPLE"
                                << "DE" << true;
        QTest::newRow("street, ß spelt out") << "hauptstrasse"
                                             << "DE" << true;
        QTest::newRow("town") << "koln"
                              << "DE" << true;
        QTest::newRow("postal code") << "50667"
                                     << "DE" << true;
        QTest::newRow("nickname") << "luki"
                                  << "DE" << true;
        // Needs æ to become two letters and ø to become o; neither is a base letter with a
        // removable mark.
        QTest::newRow("organisation") << "aero"
                                      << "DE" << true;
        // In region DE the stored 0170 1234567 stands for +491701234567, which is what the text
        // says.
        QTest::newRow("international form finds the national one") << "+49 170 1234567"
                                                                   << "DE" << true;
        QTest::newRow("national form finds the international one") << "0221 987654"
                                                                   << "DE" << true;
        QTest::newRow("national without spaces") << "01701234567"
                                                 << "DE" << true;
        // The digits 170123 run across the space in the stored 0170 1234567, so spaces must not
        // count on either side.
        QTest::newRow("a part of the number") << "170 123"
                                              << "DE" << true;
        // After the country code the digits equal those of the stored number, but +43 is not +49,
        // so equal endings alone must not match.
        QTest::newRow("the same digits in another country's number") << "+43 170 1234567"
                                                                     << "DE" << false;
        QTest::newRow("another name") << "schmidt"
                                      << "DE" << false;
        // Text of nothing but spaces counts as empty.
        QTest::newRow("empty finds all") << "  "
                                         << "DE" << true;
    }

    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, region);
        QFETCH(bool, found);
        const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Łukasz Müller\r\nN:Müller;Łukasz;;;\r\nNICKNAME:Luki\r\n"
                                "ADR;TYPE=HOME:;;Hauptstraße 5;Köln;;50667;Deutschland\r\nORG:Ærø Shipping\r\nEND:VCARD\r\n";
        // One number is stored in national and one in international form, so the rows above can
        // ask for each in the other form.
        const auto c = contact(QStringLiteral("Łukasz Müller"), {QStringLiteral("lm@example.org")},
                               {QStringLiteral("0170 1234567"), QStringLiteral("+49 221 987654")}, card);
        const PersonSearch search(text, region);
        QCOMPARE(search.matchesContact(c), found);
        // The first contact has only a name, which none of the texts match, so a hit shows that
        // the search goes on to the second.
        QCOMPARE(search.matchesContacts({contact(QStringLiteral("Other"), {}, {}, QByteArray()), c}), found);
    }

    void phoneNumberKey()
    {
        // The leading 0 gives way to the region's +49, so this and the spaced form below share one
        // key.
        QCOMPARE(PersonSearch::phoneNumberKey(QStringLiteral("01605551234"), QStringLiteral("DE")), QStringLiteral("+491605551234"));
        QCOMPARE(PersonSearch::phoneNumberKey(QStringLiteral("+49 160 5551234"), QStringLiteral("DE")), QStringLiteral("+491605551234"));
        // Too short to be a full number, it keeps its digits and gets no country code.
        QCOMPARE(PersonSearch::phoneNumberKey(QStringLiteral("12"), QStringLiteral("DE")), QStringLiteral("12"));
    }
};

QTEST_GUILESS_MAIN(PersonSearchTest)
#include "tst_personsearch.moc"
