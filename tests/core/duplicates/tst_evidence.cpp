// The evidence rule: name, e-mail and phone cases with the strength each must
// get, the blocking that keeps the search linear, and the key helpers.
#include "valuecontact.h"

#include <emailkeys_p.h>
#include <evidencesearch_p.h>
#include <namekeys_p.h>
#include <phonekeys_p.h>

#include <QImage>
#include <QTest>

using namespace Sorevan;

using Reasons = QList<Match::MatchReason>;
// QTest stores table cells by meta-type, so addColumn<Reasons> and QFETCH(Reasons, ...) need this
// list type to be declared to Qt before the first test function uses it.
Q_DECLARE_METATYPE(Reasons)

namespace
{
/// A person with a formatted name, e-mail addresses and phone numbers (and, optionally, a vCard with a structured name).
AbstractContact::Ptr person(const QString &name, const QStringList &emails = {}, const QStringList &phones = {},
                            const QByteArray &vcard = {})
{
    // A null name and an empty one are different input here: QString() leaves NameProperty out of
    // the map, while "" is non-null and goes in as an empty value. Tests of a card without a name
    // pass QString(); the "empty" row of names_data passes "".
    QVariantMap properties;
    if (!name.isNull()) {
        properties.insert(AbstractContact::NameProperty, name);
    }
    // The whole list and its first entry are stored under two properties, so a person here has its
    // main address repeated in the list of all addresses. An empty list leaves both properties
    // out, which also keeps first() from being called on it.
    if (!emails.isEmpty()) {
        properties.insert(AbstractContact::AllEmailsProperty, emails);
        properties.insert(AbstractContact::EmailProperty, emails.first());
    }
    if (!phones.isEmpty()) {
        // The numbers go in as a QVariantList, one QVariant for each number, whereas the addresses
        // above go in as a plain QStringList. hostileCards puts a bare string under the same
        // property to see that another type does no harm.
        QVariantList list;
        for (const QString &p : phones) {
            list.append(p);
        }
        properties.insert(AbstractContact::AllPhoneNumbersProperty, list);
        properties.insert(AbstractContact::PhoneNumberProperty, phones.first());
    }
    if (!vcard.isEmpty()) {
        properties.insert(AbstractContact::VCardProperty, vcard);
    }
    return ValueContact::make(properties);
}

/// "none", "review" or "strong" for the pair of @p a and @p b, with the reasons found.
QString judge(const AbstractContact::Ptr &a, const AbstractContact::Ptr &b, const QString &region, Reasons *reasons)
{
    // A fresh search for each call, so no earlier pair can raise the count of persons who share a
    // name or a value. Order matters: @p a becomes index 0 and @p b index 1, which decides whose
    // text ends up as lowerValue and whose as upperValue in the evidence.
    EvidenceSearch::Options options;
    options.phoneRegion = region;
    EvidenceSearch search(options);
    search.addPerson(a);
    search.addPerson(b);
    const QList<EvidenceSearch::Pair> pairs = search.findAll();
    // Callers pass the same list to several calls in a row. It is cleared before the early return
    // below, so that "none" comes with an empty list and not with the reasons of the call before.
    reasons->clear();
    if (pairs.isEmpty()) {
        return QStringLiteral("none");
    }
    // Two persons can form one pair at most; several reasons for it must be gathered in that
    // pair's evidence and not be returned as several pairs.
    Q_ASSERT(pairs.size() == 1);
    // The order of the evidence is kept, and the tables compare it as a list: a row that expects
    // {NameMatch, EmailMatch} fails if the e-mail address comes first.
    for (const GradedMatch::Evidence &e : pairs.first().evidence) {
        reasons->append(e.reason);
    }
    return pairs.first().strength == GradedMatch::Strong ? QStringLiteral("strong") : QStringLiteral("review");
}

/// A vCard of only a birthday.
QByteArray birthdayCard(const QByteArray &bday)
{
    // The date is pasted in as given, so a test chooses the notation itself: "1970-03-04",
    // "19700304" or, without a year, "--0304". The card has neither FN nor N; the name of the
    // person comes from the property that person() sets.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nBDAY:" + bday + "\r\nEND:VCARD\r\n";
}

/// The one pair of @p a and @p b, graded; a pair with no evidence when none is suggested.
EvidenceSearch::Pair pairOf(const AbstractContact::Ptr &a, const AbstractContact::Ptr &b)
{
    // The region is fixed to DE, so "0170 1234567" and "+49 170 1234567" are one number for the
    // tests that use this helper. Tests that need another region or more than two persons set up
    // their own search.
    EvidenceSearch::Options options;
    options.phoneRegion = QStringLiteral("DE");
    EvidenceSearch search(options);
    search.addPerson(a);
    search.addPerson(b);
    const QList<EvidenceSearch::Pair> pairs = search.findAll();
    // value(0) gives a default-constructed Pair when the list is empty, where first() would be
    // undefined. Callers therefore test evidence.isEmpty() before they read the strength or the
    // decision of a pair that may not exist.
    return pairs.value(0);
}

// The u is followed by the combining mark U+0308, which makes 12 UTF-16 units where the name with
// a single ü has 11. A comparison of the raw strings would call them different, so rows with this
// name show that composed and decomposed text are brought together first.
const QString nfdMueller = QStringLiteral("Hans Mu\u0308ller");
}

// QTest runs the private slots in the order they are declared and calls a slot once for each row
// of the slot of the same name with _data. The class has no fields: a test builds its own search,
// and refers to persons by the index that the order of the addPerson calls gives them, counted
// from 0.
class EvidenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two persons with nothing but a name. Since no row has a second detail, the strength is
    // "review" or "none" throughout, and the reasons column is what tells the kinds of name
    // evidence apart. names() judges each row in both directions, so a row need not be repeated
    // with a and b exchanged.
    void names_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("strength");
        QTest::addColumn<Reasons>("reasons");

        // An empty list goes with the strength "none": judge() leaves the reasons empty when the
        // search returns no pair.
        const Reasons none;
        // In the rows below NameMatch still holds after a comma form is turned round, a title
        // dropped, blanks collapsed, a hyphen read as a blank or decomposed letters composed.
        // NormalizedNameMatch takes over where letter case, accents or an unmarked word order
        // differ.
        const Reasons exact {Match::NameMatch};
        const Reasons normalized {Match::NormalizedNameMatch};
        const Reasons nickname {Match::NicknameMatch};
        const Reasons translit {Match::TransliteratedNameMatch};
        const Reasons noMarks {Match::NameWithoutMarksMatch};
        const QString review = QStringLiteral("review");

        // A name alone is never enough to merge without a look.
        QTest::newRow("de: same") << "Hans Müller"
                                  << "Hans Müller" << review << exact;
        QTest::newRow("de: case") << "Hans Müller"
                                  << "hans müller" << review << normalized;
        // "Last, First" is the same name written the other way round.
        QTest::newRow("de: Last, First") << "Hans Müller"
                                         << "Müller, Hans" << review << exact;
        // Without the comma nothing says which word is the family name, so the turned order counts
        // as normalized, one step below the comma form in the row before.
        QTest::newRow("de: order") << "Hans Müller"
                                   << "Müller Hans" << review << normalized;
        QTest::newRow("de: accent dropped") << "Hans Müller"
                                            << "Hans Muller" << review << normalized;
        // Two foldings in one name: ü becomes u and ß becomes the two letters ss, so the two
        // spellings have different lengths before they meet.
        QTest::newRow("de: sharp s") << "Jürgen Strauß"
                                     << "Jurgen Strauss" << review << normalized;
        QTest::newRow("de: NFD") << nfdMueller << "Hans Müller" << review << exact;
        // Composing the letters and turning round the comma form would leave an exact match; the
        // capitals of MÜLLER are what lowers it to normalized.
        QTest::newRow("de: NFD, Last, First") << nfdMueller << "MÜLLER, Hans" << review << normalized;
        QTest::newRow("de: extra blanks") << "  Hans   Müller "
                                          << "Hans Müller" << review << exact;
        // A title says nothing about identity and is dropped, with the match still exact. Compare
        // the "Jr." row below, where the extra word does separate two persons.
        QTest::newRow("de: title dropped") << "Dr. Hans Müller"
                                           << "Hans Müller" << review << exact;
        QTest::newRow("de: nickname") << "Hannes Schmidt"
                                      << "Johannes Schmidt" << review << nickname;
        // One word in common, here the given name, is not enough for a pair.
        QTest::newRow("de: other family name") << "Hans Müller"
                                               << "Hans Meier"
                                               << "none" << none;
        QTest::newRow("de: junior is someone else") << "Hans Müller Jr."
                                                    << "Hans Müller"
                                                    << "none" << none;
        QTest::newRow("fr: accents") << "François Lefèvre"
                                     << "Francois Lefevre" << review << normalized;
        // A hyphen and a blank separate words alike, so both sides have the words Jean, Pierre and
        // Dupont, in the same order.
        QTest::newRow("fr: hyphen") << "Jean-Pierre Dupont"
                                    << "Jean Pierre Dupont" << review << exact;
        QTest::newRow("fr: Last, First") << "Hélène Durand"
                                         << "DURAND, Hélène" << review << normalized;
        QTest::newRow("pl: stroke and ogonek") << "Łukasz Wałęsa"
                                               << "Lukasz Walesa" << review << normalized;
        QTest::newRow("pl: nickname") << "Gosia Kowalska"
                                      << "Małgorzata Kowalska" << review << nickname;
        // One letter in the family name differs. With nothing else shared that is no evidence;
        // near misses in spelling count beside a shared value, as similarNamesBesideASharedValue
        // shows.
        QTest::newRow("pl: other ending") << "Jan Kowalski"
                                          << "Jan Kowalska"
                                          << "none" << none;
        QTest::newRow("en: nickname") << "Bill Smith"
                                      << "William Smith" << review << nickname;
        // Dropped marks get a weaker reason of their own here, not the NormalizedNameMatch that
        // Müller and Muller get. The difference shows in namesWithSharedAddress_data, where this
        // pair stays at "review" although the address is shared.
        QTest::newRow("vi: marks removed") << "Nguyễn Văn Đức"
                                           << "Nguyen Van Duc" << review << noMarks;
        // Both sides have marks, but different ones: ă in Văn and â in Vân. They meet once the
        // marks are removed, as Van, and so get the same weak reason as a name typed without
        // marks.
        QTest::newRow("vi: other marks") << "Nguyễn Văn Đức"
                                         << "Nguyễn Vân Đức" << review << noMarks;
        QTest::newRow("vi: case only") << "Nguyễn Văn Đức"
                                       << "NGUYỄN VĂN ĐỨC" << review << normalized;
        // Three words in another order still meet without a comma. The limit lies higher, as the
        // rows with five words below show.
        QTest::newRow("vi: order") << "Nguyễn Văn Đức"
                                   << "Đức Nguyễn Văn" << review << normalized;
        QTest::newRow("ru: order") << "Иван Петров"
                                   << "Петров Иван" << review << normalized;
        QTest::newRow("ru: case") << "Иван Петров"
                                  << "ИВАН ПЕТРОВ" << review << normalized;
        QTest::newRow("ru: transliterated") << "Иван Петров"
                                            << "Ivan Petrov" << review << translit;
        QTest::newRow("ru: transliterated, Last, First") << "Петров, Иван"
                                                         << "Ivan Petrov" << review << translit;
        QTest::newRow("ru: nickname") << "Саша Иванов"
                                      << "Александр Иванов" << review << nickname;
        // The Latin side ends in the y of everyday spelling. The key made from the Cyrillic name
        // has to agree with what people type, not just with one formal romanisation table.
        QTest::newRow("ru: as people spell it") << "Сергей Степанов"
                                                << "Sergey Stepanov" << review << translit;
        QTest::newRow("ru: soft sign") << "Наталья Попова"
                                       << "Natalya Popova" << review << translit;
        // Two steps are needed here: Саша is a short form of Александр, and that has to be matched
        // with Alexander in the other script. The reason reported is the transliteration alone,
        // the weaker of the two, so a shared address would not lift such a pair as a plain
        // nickname would.
        QTest::newRow("ru: nickname across scripts") << "Саша Иванов"
                                                     << "Alexander Ivanov" << review << translit;
        QTest::newRow("gr: transliterated") << "Μαρία Παπαδοπούλου"
                                            << "Maria Papadopoulou" << review << translit;
        QTest::newRow("ru: other") << "Иван Петров"
                                   << "Иван Сидоров"
                                   << "none" << none;
        // One side is a single word of four characters, the other two words of two. A comparison
        // word by word would find nothing in common, so the blank must not count in such names.
        QTest::newRow("ja: blank between family and given name") << "山田太郎"
                                                                 << "山田 太郎" << review << normalized;
        QTest::newRow("ja: same") << "山田太郎"
                                  << "山田太郎" << review << exact;
        // The two syllabaries write the same sounds: やまだ and ヤマダ are both read Yamada, and one is
        // folded into the other before the comparison.
        QTest::newRow("ja: hiragana and katakana") << "やまだ たろう"
                                                   << "ヤマダ タロウ" << review << normalized;
        // In half-width text the voiced sound is a character of its own, so ﾀﾞ is two characters
        // where ダ is one. Width folding has to join them as well as widen them.
        QTest::newRow("ja: half-width katakana") << "ﾔﾏﾀﾞ ﾀﾛｳ"
                                                 << "ヤマダ タロウ" << review << normalized;
        // The first two characters, the family name 山田, agree and the given names do not. Since
        // there may be no blank to split at, a shared beginning must not be taken for a match.
        QTest::newRow("ja: other given name") << "山田太郎"
                                              << "山田花子"
                                              << "none" << none;
        // Five tokens keep their order: sorting them would make strangers meet.
        QTest::newRow("five tokens, order kept") << "Maria de la Cruz Fernández"
                                                 << "Fernández Maria de la Cruz"
                                                 << "none" << none;
        // Five words in the same order do meet after case and the accent of Fernández are folded;
        // what the row before rules out is the changed order, not the length.
        QTest::newRow("five tokens, same") << "Maria de la Cruz Fernández"
                                           << "maria de la cruz fernandez" << review << normalized;
        // Text shown in place of a missing name is no name.
        QTest::newRow("e-mail as name") << "hans@example.org"
                                        << "hans@example.org"
                                        << "none" << none;
        // A telephone number in the name field is treated like the address above: the two texts
        // are identical, yet they give no name evidence and so no pair.
        QTest::newRow("number as name") << "+49 170 1234567"
                                        << "+49 170 1234567"
                                        << "none" << none;
        // Two empty names are equal as strings but must not count as a shared name, or cards
        // without a name would be paired with one another.
        QTest::newRow("empty") << ""
                               << ""
                               << "none" << none;
    }

    void names()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, strength);
        QFETCH(Reasons, reasons);

        Reasons found;
        // The reasons are compared as well as the strength, because a wrong kind of evidence could
        // still give "review" and go unnoticed.
        QCOMPARE(judge(person(a), person(b), QStringLiteral("DE"), &found), strength);
        QCOMPARE(found, reasons);
        // The pair is judged the same way round.
        QCOMPARE(judge(person(b), person(a), QStringLiteral("DE"), &found), strength);
        // The reasons have to be the same from both sides too; judge() has cleared the list, so
        // these are the ones of the second call.
        QCOMPARE(found, reasons);
    }

    // With a shared personal e-mail address, a compatible name makes a
    // strong match; weak name evidence never does.
    void namesWithSharedAddress_data()
    {
        // The same kinds of name pairs as in names_data, now with one address on both cards. It
        // shows which reasons may become strong: exact, normalized and nickname matches do, while
        // transliteration, removed marks, initials and different names stay at "review".
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("strength");

        QTest::newRow("same") << "Hans Müller"
                              << "Hans Müller"
                              << "strong";
        QTest::newRow("NFD and Last, First") << nfdMueller << "Müller, Hans"
                                             << "strong";
        // A nickname alone was "review" in names_data; the shared address makes the difference.
        QTest::newRow("nickname") << "Bill Smith"
                                  << "William Smith"
                                  << "strong";
        QTest::newRow("fr") << "François Lefèvre"
                            << "francois lefevre"
                            << "strong";
        QTest::newRow("pl") << "Łukasz Wałęsa"
                            << "Lukasz Walesa"
                            << "strong";
        QTest::newRow("ja") << "山田太郎"
                            << "山田 太郎"
                            << "strong";
        QTest::newRow("ru: case") << "Иван Петров"
                                  << "иван петров"
                                  << "strong";
        // The shared address does not lift a transliterated name. The row above, where just the
        // letter case differs within one script, is strong.
        QTest::newRow("ru: transliterated") << "Иван Петров"
                                            << "Ivan Petrov"
                                            << "review";
        QTest::newRow("vi: marks removed") << "Nguyễn Văn Đức"
                                           << "Nguyen Van Duc"
                                           << "review";
        QTest::newRow("vi: case only") << "Nguyễn Văn Đức"
                                       << "nguyễn văn đức"
                                       << "strong";
        // The family name agrees and the given names do not, so the shared address is what
        // suggests the pair, and the disagreement keeps it from being strong.
        QTest::newRow("other names") << "Hans Müller"
                                     << "Eva Müller"
                                     << "review";
        QTest::newRow("initials") << "H. Müller"
                                  << "Hans Müller"
                                  << "review";
        // QString() is null, so person() leaves the name out. A single shared personal value is
        // then not enough for a strong match; namelessCardWithTwoPersonalValues shows that two
        // are.
        QTest::newRow("no name on one") << "Hans Müller" << QString() << "review";
    }

    void namesWithSharedAddress()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, strength);

        // The local part has nothing to do with the names in the rows, so the address works purely
        // as a shared value and cannot complete an initial.
        const QStringList address {QStringLiteral("person@example.org")};
        Reasons found;
        QCOMPARE(judge(person(a, address), person(b, address), QStringLiteral("DE"), &found), strength);
        // The name reason varies with the row and is not checked here. Asking for EmailMatch also
        // makes sure that the address was taken as a personal one, since a role's or a household's
        // would be reported as SharedEmailMatch.
        QVERIFY(found.contains(Match::EmailMatch));
    }

    // Which addresses count as personal. With the same name on both cards a personal address gives
    // "strong" and EmailMatch, and one of a role or a household gives "review" and
    // SharedEmailMatch. In the expected lists the name reason comes before that of the address.
    void emails_data()
    {
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("emailA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QString>("emailB");
        QTest::addColumn<QString>("strength");
        QTest::addColumn<Reasons>("reasons");

        QTest::newRow("same address and name") << "Hans Müller"
                                               << "hans@example.org"
                                               << "Hans Müller"
                                               << "hans@example.org"
                                               << "strong" << Reasons {Match::NameMatch, Match::EmailMatch};
        QTest::newRow("case of the address") << "Hans Müller"
                                             << "Hans.Mueller@Example.ORG"
                                             << "hans müller"
                                             << "hans.mueller@example.org"
                                             << "strong" << Reasons {Match::NormalizedNameMatch, Match::EmailMatch};
        QTest::newRow("display name and mailto") << "Hans Müller"
                                                 << "Hans <hans@example.org>"
                                                 << "Hans Müller"
                                                 << "mailto:HANS@example.org"
                                                 << "strong" << Reasons {Match::NameMatch, Match::EmailMatch};
        // The initials H. M. fit Hans Müller, which is reported as a similar name and not as an
        // equal one, so the personal address leads no further than "review".
        QTest::newRow("address alone") << "Hans Müller"
                                       << "hans@example.org"
                                       << "H. M."
                                       << "hans@example.org"
                                       << "review" << Reasons {Match::SimilarNameMatch, Match::EmailMatch};
        QTest::newRow("role address and name") << "Hans Müller"
                                               << "info@mueller-gmbh.de"
                                               << "Hans Müller"
                                               << "info@mueller-gmbh.de"
                                               << "review" << Reasons {Match::NameMatch, Match::SharedEmailMatch};
        // For the role check the part from the plus sign on is left out, so admin+alerts counts as
        // admin. The tag stays in the normalized address, as the "tagged role" row of
        // emailKeys_data shows.
        QTest::newRow("role address with tag") << "Hans Müller"
                                               << "Admin+alerts@example.org"
                                               << "Hans Müller"
                                               << "admin+alerts@example.org"
                                               << "review" << Reasons {Match::NameMatch, Match::SharedEmailMatch};
        // The household word is the second part of the local part here, after a dot; in the next
        // row it is the whole local part. Both make the address a shared one.
        QTest::newRow("household address and name") << "Eva Weber"
                                                    << "Weber.Family@example.org"
                                                    << "Eva Weber"
                                                    << "weber.family@example.org"
                                                    << "review" << Reasons {Match::NameMatch, Match::SharedEmailMatch};
        QTest::newRow("family address and name") << "Eva Weber"
                                                 << "familie@weber.de"
                                                 << "Eva Weber"
                                                 << "familie@weber.de"
                                                 << "review" << Reasons {Match::NameMatch, Match::SharedEmailMatch};
        // Colleagues behind one office address are not suggested at all.
        QTest::newRow("role address alone") << "Hans Müller"
                                            << "office@example.org"
                                            << "Eva Weber"
                                            << "office@example.org"
                                            << "none" << Reasons {};
        // One person's home and work addresses.
        QTest::newRow("different addresses") << "Hans Müller"
                                             << "hans@example.org"
                                             << "Hans Müller"
                                             << "hm@example.org"
                                             << "review" << Reasons {Match::NameMatch};
    }

    void emails()
    {
        QFETCH(QString, nameA);
        QFETCH(QString, emailA);
        QFETCH(QString, nameB);
        QFETCH(QString, emailB);
        QFETCH(QString, strength);
        QFETCH(Reasons, reasons);

        Reasons found;
        QCOMPARE(judge(person(nameA, {emailA}), person(nameB, {emailB}), QStringLiteral("DE"), &found), strength);
        QCOMPARE(found, reasons);
    }

    // Person A is "Alex Example" in each row, so nameB decides whether the names agree. The region
    // applies to both numbers and matters for those written without a country code.
    void phones_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QString>("phoneA");
        QTest::addColumn<QString>("phoneB");
        QTest::addColumn<QString>("strength");
        QTest::addColumn<Reasons>("reasons");

        // The usual outcome for two spellings of one mobile number. The weaker cases spell out
        // their own list: PhoneDigitsMatch for equal last digits, SharedPhoneNumberMatch for a
        // landline.
        const Reasons nameAndNumber {Match::NameMatch, Match::PhoneNumberMatch};
        const QString same = QStringLiteral("Alex Example");
        // In the region DE the leading 0 gives way to +49, so 0170 1234567 becomes +491701234567,
        // the same as the number written in full.
        QTest::newRow("DE mobile") << "DE" << same << "+49 170 1234567"
                                   << "0170 1234567"
                                   << "strong" << nameAndNumber;
        // 0049 stands for +49, and the (0) is a trunk digit that must be dropped after a country
        // code. If it were kept, the number would read +4901701234567 and match nothing.
        QTest::newRow("DE with 0049 and (0)") << "DE" << same << "0049 (0)170 1234567"
                                              << "0170/1234567"
                                              << "strong" << nameAndNumber;
        QTest::newRow("US") << "US" << same << "(202) 555-0143"
                            << "+1 202-555-0143"
                            << "strong" << nameAndNumber;
        QTest::newRow("FR") << "FR" << same << "06 12 34 56 78"
                            << "+33 6 12 34 56 78"
                            << "strong" << nameAndNumber;
        QTest::newRow("PL") << "PL" << same << "501 234 567"
                            << "+48 501-234-567"
                            << "strong" << nameAndNumber;
        QTest::newRow("JP") << "JP" << same << "090-1234-5678"
                            << "+81 90 1234 5678"
                            << "strong" << nameAndNumber;
        // The Russian trunk prefix is 8, not 0: 8 (912) 345-67-89 becomes +79123456789. Removing
        // leading zeros alone would not bring these two together.
        QTest::newRow("RU") << "RU" << same << "8 (912) 345-67-89"
                            << "+7 912 345 67 89"
                            << "strong" << nameAndNumber;
        QTest::newRow("VN") << "VN" << same << "0912 345 678"
                            << "+84 912 345 678"
                            << "strong" << nameAndNumber;
        // Written in full, a number needs no region.
        QTest::newRow("international, other region") << "US" << same << "+49 170 1234567"
                                                     << "+491701234567"
                                                     << "strong" << nameAndNumber;
        // The region decides how a national number reads: read as a US number
        // it does not parse, and only its last digits are compared.
        QTest::newRow("wrong region") << "US" << same << "+49 170 1234567"
                                      << "0170 1234567"
                                      << "review" << Reasons {Match::NameMatch, Match::PhoneDigitsMatch};
        // A number the plan does not know (here a range kept for drama),
        // written two ways: the same digits are the same number.
        QTest::newRow("not a valid number") << "GB" << same << "07700 900123"
                                            << "+44 7700 900123"
                                            << "strong" << nameAndNumber;
        // The full numbers are 447700900123 and 447710900123, different in one digit before the
        // last seven. Those last seven are 0900123 on both sides, which beside the same name is
        // worth a review under the weaker PhoneDigitsMatch.
        QTest::newRow("not valid, other digits, same tail") << "GB" << same << "07700 900123"
                                                            << "+44 7710 900123"
                                                            << "review" << Reasons {Match::NameMatch, Match::PhoneDigitsMatch};
        // The names are unrelated, so the number is the sole reason: it suggests the pair but
        // cannot make it strong.
        QTest::newRow("number alone") << "DE"
                                      << "Somebody Else"
                                      << "+49 170 1234567"
                                      << "0170 1234567"
                                      << "review" << Reasons {Match::PhoneNumberMatch};
        QTest::newRow("unknown number alone") << "GB"
                                              << "Somebody Else"
                                              << "07700 900123"
                                              << "+44 7700 900123"
                                              << "review" << Reasons {Match::PhoneNumberMatch};
        // The same two numbers as in "not valid, other digits, same tail", without a shared name.
        // Equal last digits support a name; on their own they do not suggest a pair.
        QTest::newRow("digits alone") << "GB"
                                      << "Somebody Else"
                                      << "07700 900123"
                                      << "+44 7710 900123"
                                      << "none" << Reasons {};
        // Same last digits, different numbers: each has a mobile of its own,
        // and the name is all they share.
        QTest::newRow("other number, same tail") << "DE" << same << "+49 170 1234567"
                                                 << "+49 171 1234567"
                                                 << "none" << Reasons {};
        // The extension is cut off before the numbers are compared. If its digits were joined on,
        // the last seven would be 3456712 and not 1234567.
        QTest::newRow("extension ignored") << "DE" << same << "+49 170 1234567 ext. 12"
                                           << "0170 1234567"
                                           << "strong" << nameAndNumber;
        // A landline belongs to a household: with the name it is worth a look, no more.
        QTest::newRow("DE landline") << "DE" << same << "+49 30 12345678"
                                     << "030 12345678"
                                     << "review" << Reasons {Match::NameMatch, Match::SharedPhoneNumberMatch};
        // The trunk 0 gives way to +33, so both sides are +33142685300. The numbers are equal, and
        // it is the kind of line that turns the reason into SharedPhoneNumberMatch and holds the
        // pair at "review".
        QTest::newRow("FR landline") << "FR" << same << "01 42 68 53 00"
                                     << "+33 1 42 68 53 00"
                                     << "review" << Reasons {Match::NameMatch, Match::SharedPhoneNumberMatch};
    }

    void phones()
    {
        QFETCH(QString, region);
        QFETCH(QString, nameB);
        QFETCH(QString, phoneA);
        QFETCH(QString, phoneB);
        QFETCH(QString, strength);
        QFETCH(Reasons, reasons);

        Reasons found;
        // Neither card has an address, so name and number are the sole possible sources of
        // evidence, and the expected lists contain nothing else.
        QCOMPARE(judge(person(QStringLiteral("Alex Example"), {}, {phoneA}), person(nameB, {}, {phoneB}), region, &found), strength);
        QCOMPARE(found, reasons);
    }

    // A father and his son of one name: whatever else they share, different
    // phone numbers keep them from a strong match; with nothing but the name
    // shared they are not suggested at all.
    void fatherAndSon_data()
    {
        QTest::addColumn<QStringList>("emailsFather");
        QTest::addColumn<QStringList>("emailsSon");

        // Nothing but the name is shared here, and the numbers speak against it, so no pair is
        // expected. fatherAndSon() derives that from the empty list; the table has no strength
        // column.
        QTest::newRow("no addresses") << QStringList() << QStringList();
        QTest::newRow("family address") << QStringList {"familie@mueller.de"} << QStringList {"familie@mueller.de"};
        // The strictest row: the same name with the same personal address would be "strong" in
        // emails_data. The two different mobile numbers have to hold it back.
        QTest::newRow("one personal address used by both")
            << QStringList {"h.mueller@example.org"} << QStringList {"h.mueller@example.org"};
    }

    void fatherAndSon()
    {
        QFETCH(QStringList, emailsFather);
        QFETCH(QStringList, emailsSon);

        Reasons found;
        const QString strength =
            judge(person(QStringLiteral("Hans Müller"), emailsFather, {QStringLiteral("+49 170 1234567")}),
                  person(QStringLiteral("Hans Müller"), emailsSon, {QStringLiteral("+49 151 17654321")}), QStringLiteral("DE"), &found);
        // With an address in the row the pair is suggested but stays at "review"; without one it
        // disappears. The sons' column need not be asked, as both columns are empty or filled
        // together.
        QCOMPARE(strength, emailsFather.isEmpty() ? QStringLiteral("none") : QStringLiteral("review"));
        // The numbers differ in their last seven digits as well, 1234567 against 7654321, so
        // neither the full number nor its tail may appear as a match.
        QVERIFY(!found.contains(Match::PhoneNumberMatch));
        if (!emailsFather.isEmpty()) {
            QCOMPARE(found.first(), Match::NameMatch);
        }
    }

    // The N property of a card can give a better name than the displayed one. Both the name
    // property and FN say "Dr. H. M."; read through N the person is Hans Müller with the title
    // Dr., which equals "Müller, Hans" exactly. Without that step the initials would give a
    // similar name at most, and no strong match.
    void structuredName()
    {
        // The card's formatted name says little; its N property says who it is.
        const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dr. H. M.\r\nN:M\xc3\xbcller;Hans;;Dr.;\r\nEND:VCARD\r\n";
        const AbstractContact::Ptr a = person(QStringLiteral("Dr. H. M."), {QStringLiteral("hans@example.org")}, {}, card);
        Reasons found;
        QCOMPARE(judge(a, person(QStringLiteral("Müller, Hans"), {QStringLiteral("hans@example.org")}), QStringLiteral("DE"), &found),
                 QStringLiteral("strong"));
        QCOMPARE(found, (Reasons {Match::NameMatch, Match::EmailMatch}));
        // The other person has no address this time, so the structured name is the sole evidence:
        // the reason is still the exact NameMatch, and the strength falls to "review".
        QCOMPARE(judge(a, person(QStringLiteral("Hans Müller")), QStringLiteral("DE"), &found), QStringLiteral("review"));
        QCOMPARE(found, Reasons {Match::NameMatch});
    }

    // A nickname on the card, with the family name, meets the name the
    // nickname is known by; it never counts for more than a nickname.
    void nicknameOfTheCard()
    {
        // A folded PHOTO stands before NICKNAME on purpose. The line " AAAA" begins with a blank
        // and continues the picture, so the reader has to pass over it as part of PHOTO and still
        // find the property that follows.
        const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Robert Smith\r\nN:Smith;Robert;;;\r\n"
                                "PHOTO;ENCODING=b;TYPE=PNG:AAAA\r\n AAAA\r\nNICKNAME:Ace,The Boss\r\nEND:VCARD\r\n";
        const StructuredName parsed = Sorevan::structuredNameFromVCard(card);
        // The comma separates two nicknames, while the blank inside "The Boss" belongs to the
        // second one.
        QCOMPARE(parsed.nicknames, (QStringList {QStringLiteral("Ace"), QStringLiteral("The Boss")}));
        QCOMPARE(parsed.family, QStringLiteral("Smith"));

        const QStringList address {QStringLiteral("rob@example.org")};
        Reasons found;
        QCOMPARE(
            judge(person(QStringLiteral("Robert Smith"), {}, {}, card), person(QStringLiteral("Ace Smith")), QStringLiteral("DE"), &found),
            QStringLiteral("review"));
        // Ace from the card is combined with the family name Smith, which gives "Ace Smith". The
        // reason is a nickname, although the resulting text is equal to the other person's name.
        QCOMPARE(found, Reasons {Match::NicknameMatch});
        // "smith, ace" adds letter case and the comma form to the nickname. The shared address
        // still makes the pair strong, since a nickname counts as a compatible name.
        QCOMPARE(judge(person(QStringLiteral("Robert Smith"), address, {}, card), person(QStringLiteral("smith, ace"), address),
                       QStringLiteral("DE"), &found),
                 QStringLiteral("strong"));
        QCOMPARE(found, (Reasons {Match::NicknameMatch, Match::EmailMatch}));
        // Without the card's nickname the two names have nothing in common.
        QCOMPARE(judge(person(QStringLiteral("Robert Smith")), person(QStringLiteral("Ace Smith")), QStringLiteral("DE"), &found),
                 QStringLiteral("none"));
    }

    // Rows for reading N straight from the bytes of a card. Some are just a line or two without
    // BEGIN and END, so the function must not depend on a complete card. A card without a usable N
    // gives empty fields and no error.
    void structuredNameFromVCard_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("additional");

        QTest::newRow("plain") << QByteArray("BEGIN:VCARD\nN:Doe;John;Q;;\nEND:VCARD\n") << "Doe"
                               << "John"
                               << "Q";
        // A line break followed by one blank or tab is taken out before the value is split: "Do",
        // break, blank, "e" becomes Doe, and "Jo", break, tab, "hn" becomes John. Splitting into
        // lines first would cut both words.
        QTest::newRow("folded, CRLF") << QByteArray("BEGIN:VCARD\r\nN:Do\r\n e;Jo\r\n\thn\r\nEND:VCARD\r\n") << "Doe"
                                      << "John"
                                      << "";
        // The group "item1." and the parameter are skipped, and the lower-case n counts as N. The
        // value has just two parts, so the additional name is missing and has to come out empty.
        QTest::newRow("group and parameters") << QByteArray("item1.n;CHARSET=UTF-8:M\xc3\xbcller;Hans\n") << "Müller"
                                              << "Hans"
                                              << "";
        // An escaped separator is text: O\;Neil\,Jr is one family name with a semicolon and a
        // comma in it. The plain comma in "Ann,Marie" separates two given names, which are joined
        // with a blank.
        QTest::newRow("escapes") << QByteArray("N:O\\;Neil\\,Jr;Ann,Marie\n") << "O;Neil,Jr"
                                 << "Ann Marie"
                                 << "";
        // The property name has to match as a whole. Checking for a first letter N would take Bob
        // for the family name here.
        QTest::newRow("NICKNAME is not N") << QByteArray("NICKNAME:Bob\nN:Smith;Robert\n") << "Smith"
                                           << "Robert"
                                           << "";
        // An encoded value is left out altogether, so that raw text such as M=C3=BCller never
        // becomes part of a name to be compared.
        QTest::newRow("quoted-printable skipped") << QByteArray("N;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Hans\n") << ""
                                                  << ""
                                                  << "";
        QTest::newRow("none") << QByteArray("BEGIN:VCARD\nFN:X\nEND:VCARD\n") << ""
                              << ""
                              << "";
        // The length is passed because the data begins with a zero byte: as a plain C string it
        // would end at once and give an empty array, and the odd bytes would never be tested.
        QTest::newRow("garbage") << QByteArray("\x00\xff:;;\n\n::", 8) << ""
                                 << ""
                                 << "";
    }

    void structuredNameFromVCard()
    {
        QFETCH(QByteArray, card);
        QFETCH(QString, family);
        QFETCH(QString, given);
        QFETCH(QString, additional);

        const StructuredName name = Sorevan::structuredNameFromVCard(card);
        QCOMPARE(name.family, family);
        QCOMPARE(name.given, given);
        QCOMPARE(name.additional, additional);
    }

    // The role column means something just where an address is expected: rows with an empty
    // normalized form say false, and emailKeys() does not ask for them.
    void emailKeys_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("role");

        QTest::newRow("plain") << "hans@example.org"
                               << "hans@example.org" << false;
        QTest::newRow("case and blanks") << "  Hans@EXAMPLE.org "
                                         << "hans@example.org" << false;
        // The quoted display name contains a comma, which must not be read as a separator between
        // two addresses. What counts is the text in the angle brackets.
        QTest::newRow("display name") << "\"Müller, Hans\" <Hans@example.org>"
                                      << "hans@example.org" << false;
        QTest::newRow("mailto") << "MAILTO:hans@example.org"
                                << "hans@example.org" << false;
        QTest::newRow("no at") << "hans.example.org"
                               << "" << false;
        // An address needs something after the @ as well; otherwise the result is empty, just as
        // for a text with no @ at all.
        QTest::newRow("at at the end") << "hans@"
                                       << "" << false;
        QTest::newRow("info") << "Info@Firma.de"
                              << "info@firma.de" << true;
        QTest::newRow("tagged role") << "support+tickets@firma.de"
                                     << "support+tickets@firma.de" << true;
        // A role word counts when it is a complete part of the local part. "infoline" merely
        // begins with info, so this address stays a personal one. The same holds for
        // "familiendoktor" below, as against "familie.weber".
        QTest::newRow("role word inside") << "infoline.hans@firma.de"
                                          << "infoline.hans@firma.de" << false;
        QTest::newRow("household") << "familie.weber@example.org"
                                   << "familie.weber@example.org" << true;
        QTest::newRow("household word inside") << "familiendoktor@example.org"
                                               << "familiendoktor@example.org" << false;
    }

    void emailKeys()
    {
        QFETCH(QString, address);
        QFETCH(QString, normalized);
        QFETCH(bool, role);

        QCOMPARE(EmailKeys::normalized(address), normalized);
        // An empty result means that there is no address. isRoleAddress() is given normalized text
        // in this test, so it is not called with an empty one.
        if (!normalized.isEmpty()) {
            QCOMPARE(EmailKeys::isRoleAddress(normalized), role);
        }
    }

    // The tail is the last seven digits, in ASCII, whatever the number is written with. It is what
    // PhoneDigitsMatch falls back on when a number cannot be read in full.
    void phoneTail_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("tail");

        QTest::newRow("international") << "+49 170 1234567" << QByteArray("1234567");
        QTest::newRow("national") << "0170/123 45 67" << QByteArray("1234567");
        // The extension has to go before the digits are counted. With it the digits would be
        // 4930123456799 and the tail 3456799, not 1234567.
        QTest::newRow("extension") << "+49 30 1234567 x99" << QByteArray("1234567");
        // The digits before the semicolon are 4930765432, so the last seven begin with a 0. The
        // tail is text and keeps that zero; as a number it would lose it.
        QTest::newRow("extension after ;") << "+4930765432;ext=99" << QByteArray("0765432");
        // Three digits cannot fill a tail of seven. The result is empty and not "112", so that
        // short service numbers do not link the people who have stored them.
        QTest::newRow("too short") << "112" << QByteArray();
        // Digits of another script are turned into their ASCII values first: the eleven characters
        // read 01701234567, whose last seven are 1234567.
        QTest::newRow("arabic-indic digits") << "٠١٧٠١٢٣٤٥٦٧" << QByteArray("1234567");
        QTest::newRow("no digits") << "call me" << QByteArray();
    }

    void phoneTail()
    {
        QFETCH(QString, number);
        QFETCH(QByteArray, tail);
        QCOMPARE(PhoneKeys::tail(number), tail);
    }

    // An empty result stands for a number that cannot be given in full. A national number needs a
    // known region, so DE works and ZZ does not; a number with its country code is read even when
    // the region is empty, as the last check shows.
    void e164()
    {
        QCOMPARE(PhoneKeys::e164(QStringLiteral("0170 1234567"), QStringLiteral("DE")), QStringLiteral("+491701234567"));
        QCOMPARE(PhoneKeys::e164(QStringLiteral("0170 1234567"), QStringLiteral("ZZ")), QString());
        QCOMPARE(PhoneKeys::e164(QStringLiteral("not a number"), QStringLiteral("DE")), QString());
        QCOMPARE(PhoneKeys::e164(QString(), QStringLiteral("DE")), QString());
        QCOMPARE(PhoneKeys::e164(QStringLiteral("+491701234567"), QString()), QStringLiteral("+491701234567"));
    }

    // A name that hundreds of persons share makes no pairs of its own; a
    // personal detail still finds the two cards of one of them.
    void largeBlocksMakeNoPairs()
    {
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        // 300 persons of one name could form 300 * 299 / 2 = 44850 pairs. They get different
        // addresses, so the name is all they share, and the search has to return none of these
        // pairs.
        for (int i = 0; i < 300; ++i) {
            search.addPerson(person(QStringLiteral("John Smith"), {QStringLiteral("john%1@example.org").arg(i)}));
        }
        // This person gets index 300 and has the address of the person added at i = 7. The pair is
        // found through the address, although the group of the name is too large to make pairs;
        // once found, name and personal address together make it strong.
        search.addPerson(person(QStringLiteral("Smith, John"), {QStringLiteral("john7@example.org")}));
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.first().lower, 7);
        QCOMPARE(pairs.first().upper, 300);
        QCOMPARE(pairs.first().strength, GradedMatch::Strong);
    }

    // An address many persons share proves nothing about one of them.
    void addressSharedByMany()
    {
        EvidenceSearch::Options options;
        // The limit is set to the number of persons added below, so the address reaches it
        // exactly. Its evidence then changes from EmailMatch to SharedEmailMatch, although the
        // address looks like a personal one.
        options.sharedLimit = 5;
        EvidenceSearch search(options);
        for (int i = 0; i < 5; ++i) {
            search.addPerson(person(QStringLiteral("Anna Schmidt"), {QStringLiteral("anna@example.org")}));
        }
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        // Five persons give 5 * 4 / 2 = 10 pairs, so each of them is still suggested. The limit
        // weakens the address as evidence but does not remove the pairs it makes.
        QCOMPARE(pairs.size(), 10);
        for (const EvidenceSearch::Pair &pair : pairs) {
            QCOMPARE(pair.strength, GradedMatch::Review);
            // The name comes first in the evidence, at index 0, and the address second.
            QCOMPARE(pair.evidence.at(1).reason, Match::SharedEmailMatch);
        }
    }

    // A number that persons of different names carry is a household's, even
    // for the two of one name among them.
    void householdNumber()
    {
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        const QString mobile = QStringLiteral("0170 1234567");
        // The number in question is the second in the list, and person() stores the first one as
        // the main number. The pair can be found just by looking at the list of all numbers.
        search.addPerson(person(QStringLiteral("Hans Müller"), {}, {QStringLiteral("0171 7654321"), mobile}));
        search.addPerson(person(QStringLiteral("Eva Müller"), {}, {mobile}));
        search.addPerson(person(QStringLiteral("Hans Müller"), {}, {QStringLiteral("+49 170 1234567")}));
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        // Eva shares the number with both others, yet no pair with her is suggested: a household's
        // number under different names proves nothing. What is left is the pair of the two named
        // Hans Müller.
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.first().lower, 0);
        QCOMPARE(pairs.first().upper, 2);
        QCOMPARE(pairs.first().strength, GradedMatch::Review);
        // Between two cards alone this mobile would be a PhoneNumberMatch and strong. The third
        // person, with another given name, is what turns it into a shared number for this pair as
        // well.
        QCOMPARE(pairs.first().evidence.at(1).reason, Match::SharedPhoneNumberMatch);
    }

    // Numbers that only end alike are different numbers: they make no household.
    void sameTailOtherNumber()
    {
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        // The three numbers below end in 5550101. If a household were recognised by these digits,
        // Mary's number would count as shared with Katherine's and weaken the true pair 0-2 to a
        // review; the strong result at the end shows that whole numbers are compared.
        search.addPerson(person(QStringLiteral("Katherine Johnson"), {}, {QStringLiteral("+1 757 555 0101")}));
        search.addPerson(person(QStringLiteral("Mary Somerville"), {}, {QStringLiteral("+44 131 555 0101")}));
        search.addPerson(person(QStringLiteral("Katherine Johnson"), {}, {QStringLiteral("+17575550101")}));
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.first().upper, 2);
        QCOMPARE(pairs.first().strength, GradedMatch::Strong);
    }

    // Hostile cards: huge names, many addresses, numbers that are no numbers,
    // values of other types. The search finishes and finds what it should.
    void hostileCards()
    {
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        // A word of 100000 letters and then 50000 combining marks with no letter to carry them.
        // This puts a load on composing, folding and splitting names, where work that grows with
        // the square of the length would be felt.
        const QString huge = QString(100000, u'a') + QStringLiteral(" ") + QString(50000, u'\u0308');
        QStringList manyAddresses;
        for (int i = 0; i < 2000; ++i) {
            manyAddresses << QStringLiteral("x%1@example.org").arg(i);
        }
        const QStringList oddNumbers {QString(1000, u'+'),
                                      QString(40, u'9'),
                                      QStringLiteral("+999 1234567"),
                                      QStringLiteral("00") + QString(30, u'0'),
                                      QStringLiteral("+49 (0)(0)170 1234567"),
                                      QString(300, u'1'),
                                      QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668"),
                                      QStringLiteral(";;;,,,xxx")};
        // The card is 200000 bytes without a line break or a colon, so reading it for a name has
        // to end without finding a property. The person after it has the same name, addresses and
        // numbers, but no card.
        search.addPerson(person(huge, manyAddresses, oddNumbers, QByteArray(200000, 'N')));
        search.addPerson(person(huge, manyAddresses, oddNumbers));
        // Each property has a type that the search does not expect: a number as name, a list with
        // an invalid entry and an integer before one usable address, a string where a list
        // belongs, and an image as card. Reading them must neither crash nor stop the search.
        QVariantMap typed {{AbstractContact::NameProperty, 42},
                           {AbstractContact::AllEmailsProperty, QVariantList {QVariant(), 5, QStringLiteral("x7@example.org")}},
                           {AbstractContact::AllPhoneNumbersProperty, QStringLiteral("not a list")},
                           {AbstractContact::VCardProperty, QVariant::fromValue(QImage())}};
        search.addPerson(ValueContact::make(typed));
        // 2000 blanks and a comma look like the form "Last, First" with both parts empty, so
        // turning the name round leaves no word at all.
        search.addPerson(person(QString(2000, u' ') + QStringLiteral(",")));
        // Short names beside addresses that could complete them, or not.
        const QString longLocal = QString(100000, u'j') + QStringLiteral("@example.org");
        // An initial can be completed from the card's own address, so the texts here break that
        // step in different ways: a very long local part, an empty one, an empty domain, no @, and
        // parts that consist of dots.
        search.addPerson(person(QStringLiteral("J."),
                                {longLocal, QStringLiteral("@example.org"), QStringLiteral("j@"), QStringLiteral("no address at all"),
                                 QStringLiteral("j.@.")}));
        search.addPerson(person(QStringLiteral("J. K. L. M. N."), {QStringLiteral("jklmn@example.org")}));
        search.addPerson(person(QStringLiteral("J"), {QStringLiteral("j.j.j.j@example.org"), QString(5000, u'̈') + u'@'}));
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        // The two huge cards meet through their name; their 2000 addresses
        // and the third card's one are shared by few persons each.
        QVERIFY(!pairs.isEmpty());
        // The pair of the two huge cards comes first in the result, and its first evidence is the
        // name: the two texts are identical, so even at this size the match is exact and not a
        // normalized one.
        QCOMPARE(pairs.first().lower, 0);
        QCOMPARE(pairs.first().upper, 1);
        QCOMPARE(pairs.first().evidence.first().reason, Match::NameMatch);
    }

    void orderAndSpecificPerson()
    {
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        search.addPerson(person(QStringLiteral("Ann Lee"))); // 0
        search.addPerson(person(QStringLiteral("Bo Berg"), {}, {"0170 1234567"})); // 1
        // A null person still takes an index. The following ones keep the numbers noted beside
        // them, so a caller can use the indexes of a pair to look into its own list.
        search.addPerson(AbstractContact::Ptr()); // 2
        search.addPerson(person(QStringLiteral("lee, ann"))); // 3
        search.addPerson(person(QStringLiteral("Bo Berg"), {}, {"+491701234567"})); // 4
        search.addPerson(person(QStringLiteral("ANN LEE"))); // 5

        // Writes a pair as lower-upper, with "!" for a strong one, so that one comparison of
        // string lists covers the pairs, their order and their strength.
        auto describe = [](const QList<EvidenceSearch::Pair> &pairs) {
            QStringList out;
            for (const EvidenceSearch::Pair &p : pairs) {
                out << QStringLiteral("%1-%2%3").arg(p.lower).arg(p.upper).arg(p.strength == GradedMatch::Strong ? "!" : "");
            }
            return out;
        };
        // The pairs are sorted by the upper index and then by the lower: 0-3, 1-4, 0-5, 3-5. Three
        // persons named Ann Lee give three pairs for review, and Bo Berg is strong through the
        // mobile number written in two ways.
        QCOMPARE(describe(search.findAll()), (QStringList {"0-3", "1-4!", "0-5", "3-5"}));
        // The person asked for may be on either side of a pair, upper in 0-3 and lower in 3-5. The
        // null person at index 2 and the index 99 beyond the end both give an empty list.
        QCOMPARE(describe(search.findFor(3)), (QStringList {"0-3", "3-5"}));
        QCOMPARE(describe(search.findFor(2)), QStringList());
        QCOMPARE(describe(search.findFor(99)), QStringList());

        // The function is handed the smaller index first. It is set on a search that has already
        // run and takes effect at the next findAll(); it removes 0-5 alone, and 0-3 and 3-5 stay
        // although they link the same three persons.
        search.setExcludedPair([](int lower, int upper) {
            return lower == 0 && upper == 5;
        });
        QCOMPARE(describe(search.findAll()), (QStringList {"0-3", "1-4!", "3-5"}));
    }

    void evidenceValues()
    {
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        search.addPerson(person(QStringLiteral("Müller, Hans"), {QStringLiteral("Hans@Example.org")}, {QStringLiteral("0170 1234567")}));
        search.addPerson(person(QStringLiteral("hans muller"), {QStringLiteral("hans@example.org")}, {QStringLiteral("+49 170 1234567")}));
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        QCOMPARE(pairs.size(), 1);
        // A reference into the list above, not a copy, so that list has to live as long as the
        // evidence is read.
        const QList<GradedMatch::Evidence> &e = pairs.first().evidence;
        QCOMPARE(e.size(), 3);
        QCOMPARE(e.at(0).reason, Match::NormalizedNameMatch);
        // lowerValue and upperValue hold the texts as they stand on the two cards, for display.
        // The common form on which they met is in normalized, here "hans muller", without the
        // umlaut and with the words turned round.
        QCOMPARE(e.at(0).lowerValue, QStringLiteral("Müller, Hans"));
        QCOMPARE(e.at(0).upperValue, QStringLiteral("hans muller"));
        QCOMPARE(e.at(0).normalized, QStringLiteral("hans muller"));
        QCOMPARE(e.at(1).reason, Match::EmailMatch);
        QCOMPARE(e.at(1).normalized, QStringLiteral("hans@example.org"));
        QCOMPARE(e.at(2).reason, Match::PhoneNumberMatch);
        QCOMPARE(e.at(2).lowerValue, QStringLiteral("0170 1234567"));
        QCOMPARE(e.at(2).upperValue, QStringLiteral("+49 170 1234567"));
        // For a number the common form is the full international one. It is written on neither
        // card in just this way: one has the national form, the other has blanks in it.
        QCOMPARE(e.at(2).normalized, QStringLiteral("+491701234567"));

        // A match made by hand from the phone evidence alone, so that the text of one item can be
        // checked by itself: a label, then the two values as they were written, divided by a
        // slash.
        const GradedMatch graded(Match({Match::PhoneNumberMatch}, {}, {}), GradedMatch::Strong, {e.at(2)});
        QCOMPARE(graded.evidenceTexts(), QStringList {QStringLiteral("Phone number: 0170 1234567 / +49 170 1234567")});
        QCOMPARE(GradedMatch::strengthText(GradedMatch::Strong), QStringLiteral("Strong"));
    }

    // A similar name beside a value the two share, even a weak one (a
    // landline, a household address), makes a pair for review; alone, or
    // beside nothing shared, it makes none.
    void similarNamesBesideASharedValue_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("strength");
        QTest::addColumn<QString>("kind");

        // The three shared values stand for two strengths of proof. The landline and the household
        // address are weak and give a review at most in this table; the mobile number is personal
        // and can make a pair strong if the kind of similarity allows it.
        const QString landline = QStringLiteral("+49 30 1234567");
        const QString mobile = QStringLiteral("+49 170 1234567");
        const QString household = QStringLiteral("familie@weber.de");
        QTest::newRow("initial") << "A. Kowalski"
                                 << "Adam Kowalski" << landline << "review"
                                 << "initial";
        // The initial belongs to the given name, so "Weber, Klaus" has to be turned round before
        // K. can be compared with Klaus. The shared value is an address here, a household's.
        QTest::newRow("initial, last name first") << "K. Weber"
                                                  << "Weber, Klaus" << household << "review"
                                                  << "initial";
        // "Micheal" and "Michael" have the same letters with two neighbours exchanged, which
        // counts as a typing error.
        QTest::newRow("two letters swapped") << "Micheal Brown"
                                             << "Michael Brown" << landline << "review"
                                             << "typo";
        QTest::newRow("given name alone") << "Paolo"
                                          << "Rossi, Paolo" << landline << "review"
                                          << "given name only";
        QTest::newRow("second surname") << "Lucía Fernández Ruiz"
                                        << "Lucía Fernández" << landline << "review"
                                        << "extra name";
        // ue for ü and oe for ö is a similarity of its own kind. Dropping the dots, as in Muller
        // for Müller, is handled before that and gives a NormalizedNameMatch.
        QTest::newRow("umlauts spelled out") << "Juergen Schroeder"
                                             << "Jürgen Schröder" << landline << "review"
                                             << "umlaut spelling";
        // The same name, on a keyboard without umlauts: strong beside a mobile number.
        QTest::newRow("umlauts spelled out, one mobile") << "Juergen Schroeder"
                                                         << "Jürgen Schröder" << mobile << "strong"
                                                         << "umlaut spelling";
        // A typo or a second family name left out is the same name.
        QTest::newRow("typo, one mobile") << "Micheal Brown"
                                          << "Michael Brown" << mobile << "strong"
                                          << "typo";
        QTest::newRow("second surname, one mobile") << "Lucía Fernández Ruiz"
                                                    << "Lucía Fernández" << mobile << "strong"
                                                    << "extra name";
        // An initial or a given name alone could be another member of the family's.
        QTest::newRow("given name alone, one mobile") << "Paolo"
                                                      << "Rossi, Paolo" << mobile << "review"
                                                      << "given name only";
        QTest::newRow("initial, one mobile") << "A. Tomaszewski"
                                             << "Andrzej Tomaszewski" << mobile << "review"
                                             << "initial";
        // The family name and the landline agree, but Anna and Piotr are two given names. That is
        // what a family looks like, so not even a review is suggested.
        QTest::newRow("a family's landline") << "Anna Kowalski"
                                             << "Piotr Kowalski" << landline << "none"
                                             << "";
        // Jan and Jon differ in one letter as a typing error would, but in a name of three letters
        // that one letter makes another name. Micheal and Michael are long enough for the
        // difference to count as an error.
        QTest::newRow("short names a letter apart") << "Jan Weber"
                                                    << "Jon Weber" << landline << "none"
                                                    << "";
        QTest::newRow("similar, nothing shared") << "Micheal Brown"
                                                 << "Michael Brown"
                                                 << ""
                                                 << "none"
                                                 << "";
    }

    void similarNamesBesideASharedValue()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, shared);
        QFETCH(QString, strength);
        QFETCH(QString, kind);
        // One column holds either kind of value, and the @ decides where it goes. An empty text
        // gives neither an address nor a number, which is the row where nothing is shared.
        const bool isEmail = shared.contains(u'@');
        const QStringList emails = isEmail ? QStringList {shared} : QStringList();
        const QStringList phones = !isEmail && !shared.isEmpty() ? QStringList {shared} : QStringList();
        const EvidenceSearch::Pair pair = pairOf(person(a, emails, phones), person(b, emails, phones));
        // With "none" the helper has returned an empty Pair, so the strength and the first
        // evidence must not be read; the function ends here.
        if (strength == QLatin1String("none")) {
            QVERIFY(pair.evidence.isEmpty());
            return;
        }
        QVERIFY(!pair.evidence.isEmpty());
        QCOMPARE(pair.strength == GradedMatch::Strong ? QStringLiteral("strong") : QStringLiteral("review"), strength);
        QCOMPARE(pair.evidence.first().reason, Match::SimilarNameMatch);
        // For a similar name the normalized field does not hold a common spelling, since there is
        // none. It names the kind of similarity, for example "initial" or "typo".
        QCOMPARE(pair.evidence.first().normalized, kind);
        QCOMPARE(pair.evidence.first().lowerValue, a);
        QCOMPARE(pair.evidence.first().upperValue, b);
    }

    // A card without a name that shares a mobile number with one person is
    // worth a look; one that people of two names share is a household's,
    // and the card could be any of theirs.
    void cardWithoutAName()
    {
        const QStringList mobile {QStringLiteral("+49 170 1234567")};
        // The null name leaves the first card without one. The single mobile number shared with
        // one person gives a pair, and for want of a name to confirm it the pair stays at
        // "review".
        const EvidenceSearch::Pair one = pairOf(person(QString(), {}, mobile), person(QStringLiteral("Hans Weber"), {}, mobile));
        QVERIFY(!one.evidence.isEmpty());
        QCOMPARE(one.strength, GradedMatch::Review);

        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        search.addPerson(person(QString(), {}, mobile));
        search.addPerson(person(QStringLiteral("Hans Weber"), {}, mobile));
        search.addPerson(person(QStringLiteral("Eva Weber"), {}, mobile));
        // Index 0 is the card without a name. It can appear in a pair just as the lower index,
        // since lower is the smaller of the two, so checking that side is enough.
        for (const EvidenceSearch::Pair &pair : search.findAll()) {
            QVERIFY2(pair.lower != 0, "the card without a name is paired with neither of two people");
        }
    }

    // A name in Chinese characters meets its pinyin through the
    // transliteration, which beside a shared landline is worth a look.
    void chineseNameAndItsRomanisation()
    {
        // Two weak signs together: a transliterated name and a landline. The landline is shared
        // under what counts as the same name, so the pair is kept for review, but neither of the
        // two can make it strong.
        const QStringList landline {QStringLiteral("+49 30 1234567")};
        const EvidenceSearch::Pair pair =
            pairOf(person(QStringLiteral("王芳"), {}, landline), person(QStringLiteral("Wang Fang"), {}, landline));
        QVERIFY(!pair.evidence.isEmpty());
        QCOMPARE(pair.evidence.first().reason, Match::TransliteratedNameMatch);
        QCOMPARE(pair.strength, GradedMatch::Review);
    }

    // Birthdays: the same date supports a pair, a different one keeps it out of the strong lane.
    void birthdays_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QByteArray>("bdayA");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QByteArray>("bdayB");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("strength");
        // The expected decision travels as an int, so the enum need not be a column type. The last
        // row expects no pair, and its 0 is never compared, because birthdays() returns before
        // that.
        QTest::addColumn<int>("decision");

        const QString landline = QStringLiteral("+49 30 1234567");
        const QString mobile = QStringLiteral("+49 170 1234567");
        // The two notations of 4 March 1970, with and without hyphens, have to be read as the same
        // date.
        QTest::newRow("one mobile, same birthday") << "Hans Weber" << QByteArray("1970-03-04") << "Hans Weber" << QByteArray("19700304")
                                                   << mobile << "strong" << int(GradedMatch::PersonalDetailAndName);
        // Everything agrees except the year. Name and mobile would be strong; the differing date
        // is a conflict that lowers the pair to "review" but does not remove it.
        QTest::newRow("one mobile, birthdays differ")
            << "Hans Weber" << QByteArray("1970-03-04") << "Hans Weber" << QByteArray("1971-03-04") << mobile << "review"
            << int(GradedMatch::BirthdaysDiffer);
        // A landline with the same name is a review, as in phones_data. The same full birthday is
        // the third agreement that makes it strong.
        QTest::newRow("a landline and the same birthday")
            << "Hans Weber" << QByteArray("1970-03-04") << "weber, hans" << QByteArray("1970-03-04") << landline << "strong"
            << int(GradedMatch::BirthdayNameAndValue);
        // Without a year the date still agrees as far as it goes and is listed as evidence, but it
        // does not carry enough weight to make the landline pair strong.
        QTest::newRow("a landline, one year missing") << "Hans Weber" << QByteArray("--0304") << "Hans Weber" << QByteArray("1970-03-04")
                                                      << landline << "review" << int(GradedMatch::NothingPersonalShared);
        // Father and son of one name, sharing the family's landline.
        QTest::newRow("father and son") << "Hans Weber" << QByteArray("1950-06-01") << "Hans Weber" << QByteArray("1980-02-11") << landline
                                        << "review" << int(GradedMatch::BirthdaysDiffer);
        // Twins share a surname and a birthday, not a given name.
        QTest::newRow("twins") << "Anna Weber" << QByteArray("1990-05-05") << "Eva Weber" << QByteArray("1990-05-05") << landline << "none"
                               << 0;
    }

    void birthdays()
    {
        QFETCH(QString, a);
        QFETCH(QByteArray, bdayA);
        QFETCH(QString, b);
        QFETCH(QByteArray, bdayB);
        QFETCH(QString, shared);
        QFETCH(QString, strength);
        QFETCH(int, decision);
        const EvidenceSearch::Pair pair =
            pairOf(person(a, {}, {shared}, birthdayCard(bdayA)), person(b, {}, {shared}, birthdayCard(bdayB)));
        if (strength == QLatin1String("none")) {
            QVERIFY(pair.evidence.isEmpty());
            return;
        }
        QCOMPARE(pair.strength == GradedMatch::Strong ? QStringLiteral("strong") : QStringLiteral("review"), strength);
        QCOMPARE(int(pair.decision), decision);
        const auto hasBirthday = std::any_of(pair.evidence.cbegin(), pair.evidence.cend(), [](const GradedMatch::Evidence &e) {
            return e.reason == Match::BirthdayMatch;
        });
        // A pair in this table has either a matching birthday in its evidence or a conflict, never
        // both. The row with one year missing is on the matching side, though its decision is
        // NothingPersonalShared.
        QCOMPARE(hasBirthday, decision != GradedMatch::BirthdaysDiffer);
        QCOMPARE(!pair.conflicts.isEmpty(), decision == GradedMatch::BirthdaysDiffer);
    }

    // An initial or a given name alone is the full name when the card's own
    // personal address spells that name out; then a shared personal value
    // merges the two. An address of another name, or a role's, completes nothing.
    void addressCompletesAName_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QStringList>("fullEmails");
        QTest::addColumn<bool>("sharedMobile");
        QTest::addColumn<int>("decision");

        const int strong = GradedMatch::PersonalDetailAndName;
        const int differ = GradedMatch::NamesDiffer;
        const QStringList none;
        // The card itself says just J., but its address says jason.horvath. That completes the
        // name to Jason Horvath, which equals the other card's, and the shared mobile then makes
        // the pair strong.
        QTest::newRow("initial") << "J. Horvath" << QStringList {"jason.horvath@acme.example"} << "Jason Horvath" << none << true << strong;
        // The order of the two parts in the address and the sign between them do not matter:
        // horvath_jason completes the initial as jason.horvath does.
        QTest::newRow("family name first") << "J. Horvath" << QStringList {"horvath_jason@acme.example"} << "Jason Horvath" << none << true
                                           << strong;
        // Signs inside a name are missing in addresses, so O'Brien has to be compared as obrien;
        // in the next row Andersen-Chen is likewise written andersenchen.
        QTest::newRow("apostrophe") << "A. O'Brien" << QStringList {"amy.obrien@acme.example"} << "Amy O'Brien" << none << true << strong;
        QTest::newRow("double family name") << "R. Andersen-Chen" << QStringList {"rebecca.andersenchen@acme.example"}
                                            << "Andersen-Chen, Rebecca" << none << true << strong;
        // Two steps in a row: the address turns R. into Rebecca, and Rebecca then meets Becky as a
        // nickname.
        QTest::newRow("then a nickname") << "R. Andersen-Chen" << QStringList {"rebecca.andersenchen@acme.example"} << "Becky Andersen-Chen"
                                         << none << true << strong;
        // The address writes juergen.schroeder, so the spelling with ue and oe has to be tried
        // against Schröder and Jürgen, beside the one that just drops the dots.
        QTest::newRow("umlauts spelled out") << "J. Schröder" << QStringList {"juergen.schroeder@example.org"} << "Jürgen Schröder" << none
                                             << true << strong;
        // The missing part is the family name this time, and the address supplies it. The plain n
        // of urbanski has to meet the ń of Urbański.
        QTest::newRow("given name alone") << "Aleksandra" << QStringList {"aleksandra.urbanski@example.org"} << "Aleksandra Urbański"
                                          << none << true << strong;
        // The address the two share is the short card's own.
        QTest::newRow("the shared address") << "J. Horvath" << QStringList {"jason.horvath@acme.example", "info@acme.example"}
                                            << "Horvath, Jason" << QStringList {"jason.horvath@acme.example"} << false << strong;
        // The address spells out Anna Tomaszewska, which fits the A. but not the family name as
        // written, nor Andrzej. The initial stays an initial, and the pair is a review because the
        // names differ.
        QTest::newRow("another name's address")
            << "A. Tomaszewski" << QStringList {"anna.tomaszewska@example.org"} << "Andrzej Tomaszewski" << none << true << differ;
        // Neither address completes the name: jason@ lacks the family name, and info@ belongs to a
        // role.
        QTest::newRow("a role address") << "J. Horvath" << QStringList {"jason@acme.example", "info@acme.example"} << "Jason Horvath"
                                        << none << true << differ;
        QTest::newRow("initial of another name") << "K. Horvath" << QStringList {"jason.horvath@acme.example"} << "Jason Horvath" << none
                                                 << true << int(GradedMatch::NothingPersonalShared);
    }

    void addressCompletesAName()
    {
        QFETCH(QString, shortName);
        QFETCH(QStringList, emails);
        QFETCH(QString, full);
        QFETCH(QStringList, fullEmails);
        QFETCH(bool, sharedMobile);
        QFETCH(int, decision);
        // Where the row says false, the two cards have no number at all, and the personal value
        // they share is the address in both lists.
        const QStringList mobile = sharedMobile ? QStringList {QStringLiteral("+49 170 1234567")} : QStringList();
        const EvidenceSearch::Pair pair = pairOf(person(shortName, emails, mobile), person(full, fullEmails, mobile));
        // This value of the column marks the looser case: the row accepts either no pair or one
        // for review, so the decision itself is not compared.
        if (decision == GradedMatch::NothingPersonalShared) {
            // "K." is no initial of Jason: only the number links them, and it
            // is a card of another name's.
            QVERIFY(pair.evidence.isEmpty() || pair.strength == GradedMatch::Review);
            return;
        }
        QVERIFY(!pair.evidence.isEmpty());
        QCOMPARE(int(pair.decision), decision);
        // NamesDiffer is the one remaining outcome of this table that leaves a pair at "review";
        // the other rows expect a strong match.
        QCOMPARE(pair.strength, decision == GradedMatch::NamesDiffer ? GradedMatch::Review : GradedMatch::Strong);
        if (pair.strength == GradedMatch::Strong) {
            QCOMPARE(pair.evidence.first().reason, Match::SimilarNameMatch);
            // The kind of similarity gets the ending " in address" when an address has completed
            // the name. A plain initial, which must not become strong, is thereby told apart from
            // a completed one.
            QVERIFY2(pair.evidence.first().normalized.endsWith(QLatin1String(" in address")), qPrintable(pair.evidence.first().normalized));
            GradedMatch graded(Match(), pair.strength, pair.evidence);
            QVERIFY2(graded.explanation().contains(QLatin1String("e-mail address spells the name out")), qPrintable(graded.explanation()));
        }
    }

    // A name that is all two cards share is suggested only while few carry
    // it and nothing on the cards tells the two apart.
    void nameAlone_data()
    {
        QTest::addColumn<QList<QStringList>>("cards"); // name, then e-mail addresses ("@") and numbers
        QTest::addColumn<bool>("suggested");

        // Puts the name in front of the values, which is the layout that nameAlone() takes apart.
        // The list is taken by value because it is changed, and fromUtf8 keeps the umlauts of the
        // literal intact.
        const auto card = [](const char *name, QStringList more = {}) {
            more.prepend(QString::fromUtf8(name));
            return more;
        };
        QTest::newRow("two carry it") << QList<QStringList> {card("Hans Müller", {"hans@example.org"}), card("Müller, Hans")} << true;
        // Three persons are still few enough. The third is spelled Muller, so the persons who
        // carry a name are counted after folding and not by the exact text. With a fourth, in the
        // next row, the pairs disappear.
        QTest::newRow("three carry it") << QList<QStringList> {card("Hans Müller"), card("Hans Müller"), card("Hans Muller")} << true;
        QTest::newRow("four carry it") << QList<QStringList> {card("Hans Müller"), card("Hans Müller"), card("Hans Müller"),
                                                              card("Hans Müller")}
                                       << false;
        // Two different mobile numbers tell the persons apart, so the name alone is no longer
        // enough. A mobile and a landline, in the next row, can belong to one person and do not
        // speak against the pair.
        QTest::newRow("each a mobile of its own")
            << QList<QStringList> {card("Hans Müller", {"+49 170 1234567"}), card("Hans Müller", {"+49 151 17654321"})} << false;
        QTest::newRow("a mobile and a landline")
            << QList<QStringList> {card("Hans Müller", {"+49 170 1234567"}), card("Hans Müller", {"+49 30 12345678"})} << true;
        QTest::newRow("two addresses") << QList<QStringList> {card("Hans Müller", {"hans@home.example"}),
                                                              card("Hans Müller", {"hm@work.example"})}
                                       << true;
        // The same two cards as in the row above, and a third person of that name. Different
        // addresses are accepted while two carry the name, but no longer with three, although
        // three cards without details would be suggested.
        QTest::newRow("two addresses, three carry it") << QList<QStringList> {card("Hans Müller", {"hans@home.example"}),
                                                                              card("Hans Müller", {"hm@work.example"}), card("Hans Müller")}
                                                       << false;
        QTest::newRow("an address and a mobile")
            << QList<QStringList> {card("Hans Müller", {"hans@example.org"}), card("Hans Müller", {"+49 170 1234567"})} << true;
        // The same three words, but Park-Murphy and Murphy-Park are two family names. Sorting the
        // words would make them equal, so the order has to be respected here; with a comma, as in
        // the next row, the other order is explained and accepted.
        QTest::newRow("double family names the other way round")
            << QList<QStringList> {card("Jeffrey Park-Murphy"), card("Jeffrey Murphy-Park")} << false;
        QTest::newRow("written family name first")
            << QList<QStringList> {card("Jeffrey Park-Murphy"), card("Park-Murphy, Jeffrey")} << true;
        // Maggie leads to Margaret while the two parts of the family name keep their order. In the
        // next row the nickname is the same but the family name is turned round, and the pair is
        // not suggested.
        QTest::newRow("through a nickname, three words")
            << QList<QStringList> {card("Maggie Fischer-Petrov"), card("Margaret Fischer-Petrov")} << true;
        QTest::newRow("through a nickname, the other way round")
            << QList<QStringList> {card("Maggie Petrov-Fischer"), card("Margaret Fischer-Petrov")} << false;
    }

    void nameAlone()
    {
        QFETCH(QList<QStringList>, cards);
        QFETCH(bool, suggested);
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        for (const QStringList &c : cards) {
            QStringList emails;
            QStringList phones;
            // mid(1) skips the name; what follows is told apart by the @, so a row can mix
            // addresses and numbers freely.
            for (const QString &value : c.mid(1)) {
                (value.contains(u'@') ? emails : phones).append(value);
            }
            search.addPerson(person(c.first(), emails, phones));
        }
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        // The column speaks of the first two cards. Further cards in a row are there to raise the
        // number of persons with that name, so pairs with them do not decide the result.
        const bool found = std::any_of(pairs.cbegin(), pairs.cend(), [](const EvidenceSearch::Pair &p) {
            return p.lower == 0 && p.upper == 1;
        });
        QCOMPARE(found, suggested);
        // What is suggested of a name alone is for review.
        for (const EvidenceSearch::Pair &p : pairs) {
            QCOMPARE(p.strength, GradedMatch::Review);
        }
    }

    // The same name and the same full birthday are strong on their own, also
    // where the name is too common to make pairs; a father and his son of one
    // name differ in the year.
    void birthdayAndName()
    {
        EvidenceSearch::Options options;
        options.phoneRegion = QStringLiteral("DE");
        EvidenceSearch search(options);
        // The birthdays run from 4 March 1940 to 4 March 1969, one year apart. 30 persons are far
        // more than the name alone may have, so no pair can come from the name.
        for (int i = 0; i < 30; ++i) {
            search.addPerson(person(QStringLiteral("Hans Weber"), {}, {}, birthdayCard(QByteArray::number(1940 + i) + "-03-04")));
        }
        search.addPerson(person(QStringLiteral("Weber, Hans"), {}, {}, birthdayCard("19550304")));
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        QCOMPARE(pairs.size(), 1);
        // 1955 is 1940 + 15, so the person added at i = 15 has the same full date as the last one,
        // who has index 30. The other 29 share name, day and month with that one and still make no
        // pair.
        QCOMPARE(pairs.first().lower, 15);
        QCOMPARE(pairs.first().upper, 30);
        QCOMPARE(pairs.first().strength, GradedMatch::Strong);
        QCOMPARE(pairs.first().decision, GradedMatch::BirthdayAndName);

        const EvidenceSearch::Pair fatherAndSon = pairOf(person(QStringLiteral("Hans Weber"), {}, {}, birthdayCard("1950-03-04")),
                                                         person(QStringLiteral("Hans Weber"), {}, {}, birthdayCard("1980-03-04")));
        // Two cards with the same name would be suggested if the birthdays were missing. With
        // nothing else shared, the different years remove the pair altogether, whereas beside a
        // shared landline it stays as a review.
        QVERIFY(fatherAndSon.evidence.isEmpty());

        // A name another hand mistyped meets its card through the birthday, for a look.
        const EvidenceSearch::Pair typo = pairOf(person(QStringLiteral("Samuel Nelson"), {}, {}, birthdayCard("1970-03-04")),
                                                 person(QStringLiteral("Saumel Nelson"), {}, {}, birthdayCard("19700304")));
        QCOMPARE(typo.strength, GradedMatch::Review);
        QVERIFY(!typo.evidence.isEmpty());
        QCOMPARE(typo.evidence.first().reason, Match::SimilarNameMatch);
        // The same mistyped name with a birthday that has no year: day and month alone are too
        // common to bring two merely similar names together.
        QVERIFY(pairOf(person(QStringLiteral("Samuel Nelson"), {}, {}, birthdayCard("1970-03-04")),
                       person(QStringLiteral("Saumel Nelson"), {}, {}, birthdayCard("--0304")))
                    .evidence.isEmpty());
    }

    // A card without a name that has the other's personal address and its
    // mobile: two independent personal values agree.
    void namelessCardWithTwoPersonalValues()
    {
        const QStringList mobile {QStringLiteral("+49 170 1234567")};
        const QStringList address {QStringLiteral("hans.weber@example.org")};
        const EvidenceSearch::Pair both = pairOf(person(QString(), address, mobile), person(QStringLiteral("Hans Weber"), address, mobile));
        // The decision has a name of its own, because no name confirms this pair: the address and
        // the mobile, each personal, have to agree. With one of them, as in the next check, it is
        // a review.
        QCOMPARE(both.strength, GradedMatch::Strong);
        QCOMPARE(both.decision, GradedMatch::DetailsWithoutName);
        const EvidenceSearch::Pair one = pairOf(person(QString(), address), person(QStringLiteral("Hans Weber"), address, mobile));
        QCOMPARE(one.strength, GradedMatch::Review);
        // Two names that disagree are no card without a name.
        const EvidenceSearch::Pair named =
            pairOf(person(QStringLiteral("Eva Weber"), address, mobile), person(QStringLiteral("Hans Weber"), address, mobile));
        // The same two values are shared as in the first case. The difference is that both cards
        // have a name and the given names disagree, as with a couple who share an address and a
        // telephone.
        QCOMPARE(named.strength, GradedMatch::Review);
    }

    // Which numbers, one on each card and neither shared, tell two cards of
    // one name and one personal address apart: two mobiles do; a mobile
    // beside a landline or beside a number that is no valid number does not.
    void numbersThatTellApart_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("numberA");
        QTest::addColumn<QString>("numberB");
        QTest::addColumn<bool>("strong");

        QTest::newRow("two mobiles") << "DE"
                                     << "+49 170 1234567"
                                     << "+49 151 17654321" << false;
        QTest::newRow("a mobile and a landline") << "DE"
                                                 << "+49 170 1234567"
                                                 << "+49 30 12345678" << true;
        // The second number has nine digits after the country code where the North American plan
        // has ten. It is no valid number, so it cannot show that this is another person.
        QTest::newRow("a mobile and an extension") << "US"
                                                   << "+1 415 555 0143"
                                                   << "+1 555 18 4096" << true;
        // North American numbers do not say whether they are mobiles.
        QTest::newRow("two North American numbers") << "US"
                                                    << "+1 415 555 0143"
                                                    << "+1 212 555 0199" << false;
    }

    void numbersThatTellApart()
    {
        QFETCH(QString, region);
        QFETCH(QString, numberA);
        QFETCH(QString, numberB);
        QFETCH(bool, strong);
        EvidenceSearch::Options options;
        options.phoneRegion = region;
        EvidenceSearch search(options);
        const QStringList address {QStringLiteral("hans.weber@example.org")};
        search.addPerson(person(QStringLiteral("Hans Weber"), address, {numberA}));
        // Name and personal address agree in each row, so the pair would be strong without the
        // numbers. The two numbers are thus the one thing that can change the outcome.
        search.addPerson(person(QStringLiteral("Weber, Hans"), address, {numberB}));
        const QList<EvidenceSearch::Pair> pairs = search.findAll();
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.first().strength == GradedMatch::Strong, strong);
        // When the pair is held back, the decision has to name the numbers as the cause, not the
        // name or a lack of shared details.
        QCOMPARE(pairs.first().decision, strong ? GradedMatch::PersonalDetailAndName : GradedMatch::NumbersDiffer);
    }

    // Every pair says in words why it is suggested and why it is not strong.
    void explanation()
    {
        const QStringList mobile {QStringLiteral("+49 170 1234567")};
        const EvidenceSearch::Pair pair = pairOf(person(QStringLiteral("A. Tomaszewski"), {}, mobile),
                                                 person(QStringLiteral("Andrzej Tomaszewski"), {}, {QStringLiteral("0170 1234567")}));
        // The constructor takes the strength and the evidence; conflicts and decision are set
        // afterwards and have to be there before explanation() is called, since its last part
        // gives the reason why the pair is not strong.
        GradedMatch graded(Match(), pair.strength, pair.evidence);
        graded.conflicts = pair.conflicts;
        graded.decision = pair.decision;
        // The text puts together both items of evidence and the decision: the similar name with
        // its kind, the mobile number as written on either card, and after the dash what keeps the
        // pair from being strong. Because the values are quoted as written, the national form 0170
        // 1234567 appears next to the international one.
        QCOMPARE(graded.explanation(),
                 QStringLiteral("names differ: 'A. Tomaszewski' / 'Andrzej Tomaszewski' (initial); same mobile number '+49 170 1234567' / "
                                "'0170 1234567' — not strong: the names do not agree"));
    }
};

// The tests run with a QCoreApplication and need no display; the empty QImage in hostileCards
// works without a GUI application. The .moc file below has to be included because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EvidenceTest)
#include "tst_evidence.moc"
