// A search over a persons model compares keys derived once per person. They
// must answer exactly as reading every card on each keystroke does, and a
// person that changes, comes, goes, merges or splits must be searched by
// what it holds now: a card rewritten on disk is found by its new address
// and no longer by its old one.

#include "peoplefixture.h"

#include <personsearchkeys_p.h>

#include <abstractcontact.h>
#include <personsearch.h>
#include <personsmodel.h>
#include <personssortfilterproxymodel.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

using namespace Sorevan;

namespace
{
const char *const givenNames[] = {"Łukasz", "Zoë", "Jürgen", "Ada", "Émile", "Søren", "Ines", "Grace", "Þóra", "Chen"};
const char *const familyNames[] = {"Müller", "Nowak", "Straße", "Lovelace", "Zola", "Ærø", "Hopper", "Ørsted", "Wang", "Dvořák"};
const char *const streets[] = {"Hauptstraße", "Ringweg", "Große Allee", "Rue de l'Église", "Kœnigsgasse"};
const char *const towns[] = {"Köln", "Bonn", "Zürich", "Łódź", "Århus"};
const char *const organisations[] = {"Ærø Shipping", "Bell Labs", "Straße & Söhne", "ACME", ""};
const char *const nicknames[] = {"Luki", "Zo", "", "Addie", ""};
const char *const numbers[] = {"0170 1234567", "+49 170 1234567", "0221 987654", "+43 1 5551234", "+1 650 555 0199", "12", "n/a"};

QString pick(QRandomGenerator *random, const char *const *values, int count)
{
    return QString::fromUtf8(values[random->bounded(count)]);
}
#define PICK(random, values) pick(random, values, int(std::size(values)))

QVariantMap randomContact(QRandomGenerator *random, int n)
{
    const QString given = PICK(random, givenNames);
    const QString family = PICK(random, familyNames);
    const QString street = PICK(random, streets) + QLatin1Char(' ') + QString::number(random->bounded(1, 99));
    const QString org = PICK(random, organisations);
    const QString nick = PICK(random, nicknames);
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + (given + QLatin1Char(' ') + family).toUtf8() + "\r\nN:" + family.toUtf8() + ';'
        + given.toUtf8() + ";;;\r\nADR;TYPE=HOME:;;" + street.toUtf8() + ';' + PICK(random, towns).toUtf8() + ";;"
        + QByteArray::number(10000 + random->bounded(90000)) + ";\r\n";
    if (!org.isEmpty()) {
        card += "ORG:" + org.toUtf8() + "\r\n";
    }
    if (!nick.isEmpty()) {
        card += "NICKNAME:" + nick.toUtf8() + "\r\n";
    }
    card += "END:VCARD\r\n";
    QVariantList phones;
    for (int i = random->bounded(3); i > 0; --i) {
        phones << PICK(random, numbers);
    }
    return {{AbstractContact::NameProperty, given + QLatin1Char(' ') + family},
            {AbstractContact::AllEmailsProperty, QStringList {QStringLiteral("%1.%2@example.org").arg(given.toLower()).arg(n)}},
            {AbstractContact::AllPhoneNumbersProperty, phones},
            {AbstractContact::VCardProperty, card}};
}

/// Search texts of every kind: parts of values as written, folded, upper case, numbers in both forms, and misses.
QStringList queries(QRandomGenerator *random)
{
    QStringList texts {QStringLiteral("muller"),
                       QStringLiteral("MÜLLER"),
                       QStringLiteral("strasse"),
                       QStringLiteral("lodz"),
                       QStringLiteral("aero"),
                       QStringLiteral("luki"),
                       QStringLiteral("+49 170 1234567"),
                       QStringLiteral("0170 1234567"),
                       QStringLiteral("170 123"),
                       QStringLiteral("0221"),
                       QStringLiteral("650 555"),
                       QStringLiteral("z"),
                       QStringLiteral("example.org"),
                       QStringLiteral("nobody at all"),
                       QStringLiteral("ø"),
                       QStringLiteral("12")};
    const QString alphabet = QStringLiteral("abcdeilmnorsuzäöüł0123456789 ");
    for (int i = 0; i < 24; ++i) {
        QString text;
        for (int length = random->bounded(1, 4); length > 0; --length) {
            text += alphabet.at(random->bounded(int(alphabet.size())));
        }
        texts << text;
    }
    return texts;
}

/// The answer without kept keys: the person's shown name and each of its cards, read now.
bool readingEveryCard(const PersonSearch &search, const QModelIndex &row)
{
    return search.isEmpty() || search.matchesText(row.data(PersonsModel::FormattedNameRole).toString())
        || search.matchesContacts(row.data(PersonsModel::ContactsVCardRole).value<AbstractContact::List>());
}

QString cardOf(const QString &street, const QString &town, const QString &org, const QString &phone)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Karla Kartenfeld\r\nN:Kartenfeld;Karla;;;\r\n"
                          "ADR;TYPE=HOME:;;%1;%2;;50667;Deutschland\r\nORG:%3\r\nTEL;TYPE=CELL:%4\r\n"
                          "EMAIL:karla@%3.example\r\nEND:VCARD\r\n")
        .arg(street, town, org, phone);
}

bool writeFile(const QString &path, const QString &text)
{
    // As an editor saves: a new file renamed over the old one.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0 && file.commit();
}
}

// Lists the persons a search finds, as an address book does, filtering again whenever the model reports a change.
class SearchedPersons : public QSortFilterProxyModel
{
public:
    explicit SearchedPersons(const QString &text)
        : m_search(text, QStringLiteral("DE"))
    {
        setDynamicSortFilter(true);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        return sourceParent.isValid() || m_search.matchesIndex(sourceModel()->index(sourceRow, 0, sourceParent));
    }

private:
    Sorevan::PersonSearch m_search;
};

#define ANSWERS_AS_READING_EVERY_CARD(model, texts)                                                                                        \
    do {                                                                                                                                   \
        const QString wrong = mismatch(model, texts);                                                                                      \
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));                                                                                      \
    } while (false)

class TestPersonSearchKeys : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    /// The first row of @p model and search text not answered as by reading every card, or nothing.
    static QString mismatch(const QAbstractItemModel &model, const QStringList &texts)
    {
        for (const QString &text : texts) {
            const PersonSearch search(text, QStringLiteral("DE"));
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, 0);
                const bool expected = readingEveryCard(search, index);
                if (search.matchesIndex(index) != expected) {
                    return QStringLiteral("\"%1\" on %2 (%3): expected %4")
                        .arg(text, index.data(PersonsModel::PersonUriRole).toString(),
                             index.data(PersonsModel::FormattedNameRole).toString())
                        .arg(expected);
                }
            }
        }
        return QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The vCard plugin's directory is in the data location, read once: set before anything asks.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sorevanvcard")));
        PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT), QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR)});
        QVERIFY(PeopleFixture::memory());
    }

    void init() { PeopleFixture::reset(); }

    // Random persons and texts, then every kind of change the model reports,
    // compared after each against reading every card.
    void keptKeysAnswerAsReadingEveryCard()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QObject *source = PeopleFixture::memory();
        QStringList uris;
        for (int n = 0; n < 120; ++n) {
            uris << QStringLiteral("memory:/k%1").arg(n);
            TestSupport::addContact(source, uris.last(), randomContact(&random, n));
        }
        for (int n = 0; n + 2 < 40; n += 3) {
            QVERIFY(!PeopleFixture::merge({uris.at(n), uris.at(n + 1), uris.at(n + 2)}).isEmpty());
        }
        PersonsModel model;
        QSignalSpy initialized(&model, &PersonsModel::modelInitialized);
        QVERIFY(model.isInitialized() || initialized.wait(10000));
        PersonsSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        const QStringList texts = queries(&random);
        ANSWERS_AS_READING_EVERY_CARD(model, texts);
        // Through a proxy the same keys answer.
        ANSWERS_AS_READING_EVERY_CARD(proxy, texts);

        // In place (the same contact object, new content), replaced by another object, removed, added.
        for (int n = 40; n < 70; ++n) {
            TestSupport::changeContact(source, uris.at(n), randomContact(&random, n));
        }
        for (int n = 0; n < 40; n += 4) {
            TestSupport::replaceContact(source, uris.at(n), randomContact(&random, n));
        }
        TestSupport::removeContact(source, uris.at(70));
        TestSupport::removeContact(source, uris.at(1));
        TestSupport::addContact(source, QStringLiteral("memory:/new"), randomContact(&random, 999));
        ANSWERS_AS_READING_EVERY_CARD(model, texts);

        // Merged (two contacts into a merged person) and split: the person's keys follow its contacts.
        const QString merged = PeopleFixture::merge({uris.at(80), uris.at(81), PersonManager::instance()->personUriForContact(uris.at(3))});
        QVERIFY(!merged.isEmpty());
        ANSWERS_AS_READING_EVERY_CARD(model, texts);
        QVERIFY(PersonManager::instance()->unmergeContact(merged));
        ANSWERS_AS_READING_EVERY_CARD(model, texts);
    }

    // Prepared ahead in idle time, the keys are all there once the loop
    // turned, made again after a change, and answer the same.
    void preparedKeysFollowChanges()
    {
        QRandomGenerator random(7);
        QObject *source = PeopleFixture::memory();
        for (int n = 0; n < 60; ++n) {
            TestSupport::addContact(source, QStringLiteral("memory:/p%1").arg(n), randomContact(&random, n));
        }
        PersonsModel model;
        QSignalSpy initialized(&model, &PersonsModel::modelInitialized);
        QVERIFY(model.isInitialized() || initialized.wait(10000));
        PersonSearch::prepareKeys(&model);
        PersonSearchKeys *keys = PersonSearchKeys::of(&model);
        QVERIFY(keys);
        QTRY_COMPARE(keys->keptCount(), model.rowCount());

        TestSupport::changeContact(source, QStringLiteral("memory:/p5"), TestSupport::named(QStringLiteral("Zacharias Quist")));
        QCOMPARE(keys->keptCount(), model.rowCount() - 1);
        QTRY_COMPARE(keys->keptCount(), model.rowCount());
        const QModelIndex changed = model.indexForPersonUri(QStringLiteral("memory:/p5"));
        QVERIFY(PersonSearch(QStringLiteral("quist")).matchesIndex(changed));
        ANSWERS_AS_READING_EVERY_CARD(model, queries(&random));
    }

    // A filter that reruns while the model reports the change must already
    // see the new keys, also when it was connected to the model before the
    // keys were: the model tells of a contact's change first, then of its
    // person's, and the keys go at the first.
    void liveFilterSeesAChangeAtOnce()
    {
        QObject *source = PeopleFixture::memory();
        TestSupport::addContact(source, QStringLiteral("memory:/live"), TestSupport::named(QStringLiteral("Ada Lovelace")));
        TestSupport::addContact(source, QStringLiteral("memory:/other"), TestSupport::named(QStringLiteral("Bob Brown")));
        PersonsModel model;
        QSignalSpy initialized(&model, &PersonsModel::modelInitialized);
        QVERIFY(model.isInitialized() || initialized.wait(10000));
        SearchedPersons found(QStringLiteral("quist"));
        found.setSourceModel(&model);
        QCOMPARE(found.rowCount(), 0);

        // The same contact object, new content.
        TestSupport::changeContact(source, QStringLiteral("memory:/live"), TestSupport::named(QStringLiteral("Zacharias Quist")));
        QCOMPARE(found.rowCount(), 1);
        QCOMPARE(found.index(0, 0).data(PersonsModel::PersonUriRole).toString(), QStringLiteral("memory:/live"));
        TestSupport::changeContact(source, QStringLiteral("memory:/live"), TestSupport::named(QStringLiteral("Ada Lovelace")));
        QCOMPARE(found.rowCount(), 0);
        // Merged with a person the search finds: the merged person is found.
        TestSupport::changeContact(source, QStringLiteral("memory:/other"), TestSupport::named(QStringLiteral("Bob Quist")));
        QCOMPARE(found.rowCount(), 1);
        QVERIFY(!PeopleFixture::merge({QStringLiteral("memory:/live"), QStringLiteral("memory:/other")}).isEmpty());
        QCOMPARE(found.rowCount(), 1);
        QCOMPARE(model.rowCount(), 1);
    }

    void changedCardIsFoundByItsNewValue_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::newRow("street") << "hauptstrasse"
                                << "ringweg";
        QTest::newRow("town") << "koln"
                              << "dusseldorf";
        QTest::newRow("organisation") << "aero"
                                      << "zeppelin";
        QTest::newRow("e-mail") << "karla@aero"
                                << "karla@zeppelin";
        QTest::newRow("number, national form") << "0170 1234567"
                                               << "0221 987654";
        QTest::newRow("number, international form") << "+49 170 1234567"
                                                    << "+49 221 987654";
    }

    // A real card in the vCard directory, rewritten while the model runs:
    // the model hears it through the directory watch and reports the person
    // changed; the next search must use the new card.
    void changedCardIsFoundByItsNewValue()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        const QString path = m_dir.filePath(QStringLiteral("sorevanvcard/karla.vcf"));
        QFile::remove(path);
        QVERIFY(writeFile(
            path, cardOf(QStringLiteral("Hauptstraße 5"), QStringLiteral("Köln"), QStringLiteral("Ærø"), QStringLiteral("0170 1234567"))));
        PersonsModel model;
        QSignalSpy initialized(&model, &PersonsModel::modelInitialized);
        QVERIFY(model.isInitialized() || initialized.wait(10000));
        const QString uri = QStringLiteral("vcard:/") + QFileInfo(path).canonicalFilePath();
        QModelIndex row = model.indexForPersonUri(uri);
        QVERIFY2(row.isValid(), qPrintable(uri));
        PersonsSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);

        const PersonSearch findsOld(oldText, QStringLiteral("DE"));
        const PersonSearch findsNew(newText, QStringLiteral("DE"));
        QVERIFY(findsOld.matchesIndex(row));
        QVERIFY(!findsNew.matchesIndex(row));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(writeFile(
            path,
            cardOf(QStringLiteral("Ringweg 9"), QStringLiteral("Düsseldorf"), QStringLiteral("Zeppelin"), QStringLiteral("0221 987654"))));
        QTRY_VERIFY_WITH_TIMEOUT(
            PersonSearch(newText, QStringLiteral("DE"))
                .matchesContacts(model.indexForPersonUri(uri).data(PersonsModel::ContactsVCardRole).value<AbstractContact::List>()),
            10000);
        QVERIFY(!changed.isEmpty());
        row = model.indexForPersonUri(uri);
        // The same search objects as before the change, and new ones, directly and through a proxy.
        for (const QModelIndex &index : {row, proxy.mapFromSource(row)}) {
            QVERIFY(index.isValid());
            QVERIFY(!findsOld.matchesIndex(index));
            QVERIFY(findsNew.matchesIndex(index));
            QVERIFY(!PersonSearch(oldText, QStringLiteral("DE")).matchesIndex(index));
            QVERIFY(PersonSearch(newText, QStringLiteral("DE")).matchesIndex(index));
        }
        QVERIFY(QFile::remove(path));
        QTRY_VERIFY_WITH_TIMEOUT(!model.indexForPersonUri(uri).isValid(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestPersonSearchKeys)
#include "tst_personsearchkeys.moc"
