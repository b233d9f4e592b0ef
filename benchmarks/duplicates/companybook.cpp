// A company directory: written apart from the family address book of
// addressbook.cpp, with other names, other numbers and another way in which
// duplicates come about, so that rules tuned on one are tried on the other.

#include "addressbook.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

namespace
{
const char *const givenNames[] = {
    "James",   "Mary",     "John",    "Patricia", "Robert", "Jennifer", "Michael", "Linda",     "David",       "Elizabeth",
    "Daniel",  "Susan",    "Joseph",  "Jessica",  "Thomas", "Sarah",    "Charles", "Karen",     "Christopher", "Nancy",
    "Matthew", "Lisa",     "Anthony", "Margaret", "Mark",   "Sandra",   "Steven",  "Ashley",    "Andrew",      "Emily",
    "Joshua",  "Michelle", "Kenneth", "Amanda",   "Kevin",  "Melissa",  "Brian",   "Stephanie", "George",      "Rebecca",
    "Timothy", "Laura",    "Ronald",  "Sharon",   "Jason",  "Cynthia",  "Edward",  "Kathleen",  "Jeffrey",     "Amy"};
// Short forms a colleague's phone book uses, for some of the names above.
const std::pair<const char *, const char *> shortForms[] = {
    {"James", "Jim"},     {"John", "Johnny"},    {"Robert", "Bob"},      {"Michael", "Mike"},   {"David", "Dave"},
    {"Elizabeth", "Liz"}, {"Daniel", "Dan"},     {"Joseph", "Joe"},      {"Thomas", "Tom"},     {"Christopher", "Chris"},
    {"Matthew", "Matt"},  {"Anthony", "Tony"},   {"Margaret", "Maggie"}, {"Steven", "Steve"},   {"Andrew", "Andy"},
    {"Kenneth", "Ken"},   {"Timothy", "Tim"},    {"Ronald", "Ron"},      {"Edward", "Ed"},      {"Jeffrey", "Jeff"},
    {"Rebecca", "Becky"}, {"Jennifer", "Jenny"}, {"Patricia", "Pat"},    {"Kathleen", "Kathy"}, {"Susan", "Sue"},
};
const char *const familyNames[] = {
    "Okafor",   "Lindqvist", "Haddad",  "Moreau",    "Novak",   "Kaur",    "Tanaka", "Oliveira", "Kowalczyk", "Jansen",
    "Ferreira", "Nakamura",  "Rossi",   "Schneider", "O'Brien", "MacLeod", "Dubois", "Petrov",   "Andersen",  "Costa",
    "Nguyen",   "Hansen",    "Ivanova", "Svensson",  "Fischer", "Rahman",  "Kim",    "Park",     "Chen",      "Singh",
    "Murphy",   "Walsh",     "Becker",  "Weber",     "Horvath", "Popescu", "Yilmaz", "Demir",    "Kovacs",    "Novotny",
    "Larsen",   "Berg",      "Ali",     "Hassan",    "Ortiz",   "Silva",   "Santos", "Lopez",    "Brennan",   "Doyle"};
const char *const firms[] = {"acme",   "globex", "initech",   "umbrella",  "hooli",    "vandelay",  "stark",
                             "wayne",  "wonka",  "tyrell",    "cyberdyne", "soylent",  "aperture",  "massive",
                             "oscorp", "duff",   "gringotts", "monarch",   "nakatomi", "pied-piper"};

struct Employee
{
    QString given;
    QString shortGiven;
    QString family;
    QString firm;
    int firmIndex = 0;
    QString desk; // behind the firm's switchboard, +1 555 <firm> <extension>
    QString mobile;
    QString oldFirm; // moved: the card of the old job has that address
};

class CompanyBook
{
public:
    explicit CompanyBook(quint32 seed)
        : random(seed)
    {
    }

    QList<GeneratedCard> book(int cards)
    {
        QList<GeneratedCard> out;
        int id = 0;
        while (out.size() < cards) {
            const Employee e = employee(id);
            // HR export, the phone's contacts, the mail client: one to three of them.
            const double r = random.generateDouble();
            const int copies = r < 0.7 ? 1 : r < 0.92 ? 2 : 3;
            const int first = pick(3);
            for (int k = 0; k < copies && out.size() < cards; ++k) {
                out.append(card(e, (first + k) % 3, k > 0, id));
            }
            ++id;
        }
        for (int i = int(out.size()) - 1; i > 0; --i) {
            out.swapItemsAt(i, pick(i + 1));
        }
        return out;
    }

private:
    QRandomGenerator random;

    int pick(int n) { return int(random.bounded(quint32(n))); }
    bool chance(double p) { return random.generateDouble() < p; }

    Employee employee(int id)
    {
        Employee e;
        e.given = QString::fromUtf8(givenNames[pick(int(std::size(givenNames)))]);
        for (const auto &[full, shortForm] : shortForms) {
            if (e.given == QLatin1String(full)) {
                e.shortGiven = QString::fromLatin1(shortForm);
            }
        }
        e.family = QString::fromUtf8(familyNames[pick(int(std::size(familyNames)))]);
        // Many staff of a large firm carry double names.
        if (chance(0.6)) {
            const QString second = QString::fromUtf8(familyNames[pick(int(std::size(familyNames)))]);
            if (second != e.family) {
                e.family += u'-' + second;
            }
        }
        e.firmIndex = pick(int(std::size(firms)));
        e.firm = QString::fromLatin1(firms[e.firmIndex]);
        // Each desk of a firm has an extension of its own (a number once
        // taken from a counter shared by all firms, which gave two people of
        // one firm one desk once the counter passed 9,000).
        e.desk = QStringLiteral("+1 555 %1%2 %3").arg(e.firmIndex / 10).arg(e.firmIndex % 10).arg(1000 + nextExtension[e.firmIndex]++);
        if (chance(0.6)) {
            e.mobile = QStringLiteral("+1 %1 %2 %3").arg(201 + pick(700)).arg(200 + pick(800)).arg(pick(10000), 4, 10, QLatin1Char('0'));
        }
        if (chance(0.1)) {
            e.oldFirm = QString::fromLatin1(firms[(e.firmIndex + 1 + pick(int(std::size(firms)) - 1)) % int(std::size(firms))]);
        }
        return e;
    }

    QString address(const Employee &e, const QString &firm, int id)
    {
        // Two employees of one name at one firm get a number in their address.
        const QString local = e.given.toLower() + u'.' + QString(e.family).remove(u'\'').remove(u'-').toLower();
        const QString plain = QStringLiteral("%1@%2.example").arg(local, firm);
        auto owner = addressOwners.constFind(plain);
        if (owner == addressOwners.cend()) {
            addressOwners.insert(plain, id);
            return plain;
        }
        return *owner == id ? plain : QStringLiteral("%1%2@%3.example").arg(local).arg(id).arg(firm);
    }
    QHash<QString, int> addressOwners;
    int nextExtension[std::size(firms)] = {};

    GeneratedCard card(const Employee &e, int source, bool later, int id)
    {
        GeneratedCard card;
        card.human = id;
        switch (source) {
        case 0: // HR export: "Family, Given", the mobile, the work address
            card.name = e.family + QLatin1String(", ") + e.given;
            card.variant = later ? QStringLiteral("last, first") : QString();
            if (!e.mobile.isEmpty()) {
                card.phones << e.mobile;
            }
            card.emails << address(e, e.firm, id);
            break;
        case 1: // the phone's contacts: a short form, the desk number, sometimes the mobile written nationally
            if (!e.shortGiven.isEmpty() && chance(0.5)) {
                card.name = e.shortGiven + u' ' + e.family;
                card.variant = later ? QStringLiteral("nickname") : QString();
            } else {
                card.name = e.given + u' ' + e.family;
                card.variant = later ? QStringLiteral("details only") : QString();
            }
            card.phones << e.desk;
            if (!e.mobile.isEmpty() && chance(0.7)) {
                card.phones << QString(e.mobile).remove(0, 3).replace(u' ', u'-');
            }
            break;
        default: // the mail client: an initial, the address (of the old job, for some), the firm's info@
            card.name = e.given.left(1) + QLatin1String(". ") + e.family;
            card.variant = later ? QStringLiteral("initial") : QString();
            card.emails << address(e, e.oldFirm.isEmpty() || chance(0.5) ? e.firm : e.oldFirm, id);
            if (chance(0.4)) {
                card.emails << QStringLiteral("info@%1.example").arg(e.firm);
            }
            if (chance(0.5)) {
                card.phones << e.desk;
            }
            break;
        }
        return card;
    }
};
}

QList<GeneratedCard> generateCompanyDirectory(int cards, quint32 seed)
{
    return CompanyBook(seed).book(cards);
}
