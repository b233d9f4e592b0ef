// sorevan-contacts driven as a user would: search, choose, merge, split,
// delete and import, over the real vCard source in a temporary data location.

#include "testsupport.h"

#include <messagebar.h>
#include <persondetailspane.h>

#include <contactswindow.h>
#include <personssearchmodel.h>

#include <abstractcontact.h>
#include <mergedelegate.h>
#include <mergedialog.h>
#include <persondetailsview.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>

using namespace Sorevan;

namespace
{
// Builds one vCard 3.0 as raw bytes with CRLF line ends. Nothing is escaped, and further
// properties passed in must be whole lines that end in CRLF themselves, since END:VCARD follows
// directly. An empty phone leaves out the TEL line instead of writing an empty one.
QByteArray card(const QString &name, const QString &email, const QString &phone = QString(), const QByteArray &more = QByteArray())
{
    QByteArray data = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEMAIL:" + email.toUtf8() + "\r\n";
    if (!phone.isEmpty()) {
        data += "TEL:" + phone.toUtf8() + "\r\n";
    }
    return data + more + "END:VCARD\r\n";
}

// Replaces the file's content and reports success only if all bytes were taken, so zero bytes into
// a file that opens also count as success, which importFiles() needs for its empty file. QFile
// closes when it goes out of scope, so the data is flushed before the caller's next step.
bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Reads the top level only: contact rows below a merged person are not listed, so a merged pair
// counts as one name.
QStringList shownNames(const QAbstractItemModel *model)
{
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r) {
        names << model->index(r, 0).data().toString();
    }
    return names;
}

// Returns the first top-level row with exactly this text, or an invalid index if there is none,
// because value(0) on an empty list gives a default QModelIndex. Of two rows with the same name
// the upper one is found.
QModelIndex rowNamed(const QAbstractItemModel *model, const QString &name)
{
    return model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).value(0);
}

/// Stored persons as "contact,contact|...", each group and the list sorted.
QString storedGroups()
{
    // The hash has no fixed order, so both the contacts of a person and the groups are sorted
    // before comparing. The person URIs themselves are dropped, as a merge chooses them and the
    // tests cannot know them beforehand. An empty store gives an empty string.
    const QMultiHash<QString, QString> all = PersonManager::instance()->allPersons();
    QStringList groups;
    const QList<QString> persons = all.uniqueKeys();
    for (const QString &person : persons) {
        QStringList contacts = all.values(person);
        contacts.sort();
        groups << contacts.join(QLatin1Char(','));
    }
    groups.sort();
    return groups.join(QLatin1Char('|'));
}
}

// Qt Test runs the slots in the order they are declared, and they share one window, one card
// directory and one store of persons. The order therefore matters: mergeDuplicates() leaves the
// Ada person that splitPerson() takes apart, the split tests begin and end with four rows, and
// deleteContact() removes Alan before followsNewFiles() counts positions. A new test must leave
// behind the state that the next one expects.
class SorevanContactsTest : public QObject
{
    Q_OBJECT

private:
    // Holds the cards as well as the person database, and is removed with the test object. It
    // exists before initTestCase() runs, so its path can be put into the environment there.
    QTemporaryDir m_data;
    QString m_cards;
    std::unique_ptr<ContactsWindow> m_window;

    QString cardPath(const QString &file) const { return m_cards + QLatin1Char('/') + file; }
    QString uriOf(const QString &file) const { return QStringLiteral("vcard:/") + cardPath(file); }
    // The model as the view has it, after filtering and sorting, so its indexes can be handed
    // straight to the view.
    QAbstractItemModel *shown() const { return m_window->personsView()->model(); }
    void search(const QString &text)
    {
        // Clearing first makes the new text replace the old one. The letters then arrive one by
        // one, so "ada" passes through "a" and "ad"; callers wait for the final list with
        // QTRY_COMPARE.
        m_window->searchField()->clear();
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(m_window->searchField(), c.toLatin1());
            } else {
                // Typed as a keyboard layout of that letter would send it.
                QTest::sendKeyEvent(QTest::Click, m_window->searchField(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }
    // Finds a person by URI, because names are not unique here: there are two cards for Ada
    // Lovelace. The index is invalid as long as the person is not in the list.
    QModelIndex personRowOf(const QString &personUri) const
    {
        return shown()->match(shown()->index(0, 0), PersonsModel::PersonUriRole, personUri, 1, Qt::MatchExactly).value(0);
    }
    // Makes the row current through the view, so the window's details and actions follow as they
    // would for a user. With equal names the upper row is taken.
    void choose(const QString &name)
    {
        const QModelIndex row = rowNamed(shown(), name);
        QVERIFY2(row.isValid(), qPrintable(name));
        m_window->personsView()->setCurrentIndex(row);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // Before anything asks for the data location.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // The build's plugins, and Qt's own for the SQLite driver.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        // A fixed theme name keeps the icon lookup independent of the desktop settings of the
        // machine that runs the test.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        // Lies directly below the data location set above, where the vCard source looks for its
        // cards. The directory and the four cards are in place before the window loads, as the
        // first comparison of names expects them.
        m_cards = m_data.filePath(QStringLiteral("sorevanvcard"));
        QVERIFY(QDir().mkpath(m_cards));
        QVERIFY(
            write(cardPath(QStringLiteral("ada1.vcf")), card(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@analytical.example"))));
        // Same name as ada1.vcf but another address: the pair that mergeDuplicates() is offered
        // for review, and that the split tests merge and take apart.
        QVERIFY(write(cardPath(QStringLiteral("ada2.vcf")), card(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@other.example"))));
        QVERIFY(write(cardPath(QStringLiteral("alan.vcf")),
                      card(QStringLiteral("Alan Turing"), QStringLiteral("alan@bletchley.example"), QStringLiteral("+44 1908 640404"))));
        // The additional properties give searchAsYouType() something to find outside the name and
        // address: middle name, nickname, organisation unit, street and town.
        QVERIFY(write(cardPath(QStringLiteral("grace.vcf")),
                      card(QStringLiteral("Grace Hopper"), QStringLiteral("grace@navy.example"), QString(),
                           "N:Hopper;Grace;Murray;Rear Admiral;\r\nNICKNAME:Amazing Grace\r\nORG:Naval Reserve;Computing\r\n"
                           "ADR;TYPE=WORK:;;Große Straße 1;Arlington;VA;22202;USA\r\n")));

        // Created only after the environment, the plugin paths and the cards are set up, since the
        // window and what it uses may read them from here on.
        m_window = std::make_unique<ContactsWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Showing the window does not load anything yet. That leaves room to set the region before
        // startLoading() brings in the contacts.
        QVERIFY(!m_window->isLoaded());
        // Numbers written without a country code are read as British ones.
        m_window->searchModel()->setRegion(QStringLiteral("GB"));
        m_window->startLoading();
        QTRY_VERIFY(m_window->isLoaded());
        // Sorted by name, with the two Adas still separate. These four rows are the state that
        // later tests return to, until deleteContact() changes it.
        QCOMPARE(shownNames(shown()),
                 (QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing"),
                               QStringLiteral("Grace Hopper")}));
    }

    // Destroys the window within the test run, while the application object and the temporary
    // directory still exist.
    void cleanupTestCase() { m_window.reset(); }

    void sortsAsTheCommandLineDoes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariantList>("names");
        // Lists source row numbers in the order expected on screen. For "letter case", 2, 3, 0, 1,
        // 4, 5 reads alice, Alice, bob, Bob, BOB, carl; numbers are used because they show which
        // of several equal names came first.
        QTest::addColumn<QList<int>>("order");
        const QVariantList cased {QStringLiteral("bob"),   QStringLiteral("Bob"), QStringLiteral("alice"),
                                  QStringLiteral("Alice"), QStringLiteral("BOB"), QStringLiteral("carl")};
        // Letter case ignored; names equal but for it keep their order.
        QTest::newRow("letter case") << QStringLiteral("en_US") << cased << QList<int> {2, 3, 0, 1, 4, 5};
        // The C locale collates as English does, not by code point ("Zoe" after "ada").
        QTest::newRow("C locale") << QStringLiteral(
            "C") << QVariantList {QStringLiteral("Zoe"), QStringLiteral("ada"), QStringLiteral("Çağla"), QStringLiteral("carl")}
                                  << QList<int> {1, 2, 3, 0};
        // One list for two locales: English gives Anna, Åsa, Örjan, Zoë, while Swedish, where Å
        // and Ö are letters after Z, gives Anna, Zoë, Åsa, Örjan.
        const QVariantList nordic {QStringLiteral("Åsa"), QStringLiteral("Zoë"), QStringLiteral("Anna"), QStringLiteral("Örjan")};
        QTest::newRow("English: Å with the A's") << QStringLiteral("en_GB") << nordic << QList<int> {2, 0, 3, 1};
        QTest::newRow("Swedish: Å and Ö after Z") << QStringLiteral("sv_SE") << nordic << QList<int> {2, 1, 0, 3};
        // "Person 9" and "person 09" are equal once case is ignored and digits are read as
        // numbers, so they keep their source order 1, 2; "Person 10" comes after them although "1"
        // sorts before "9" as text.
        QTest::newRow("numbers by their value")
            << QStringLiteral("en_US")
            << QVariantList {QStringLiteral("Person 10"), QStringLiteral("Person 9"), QStringLiteral("person 09")} << QList<int> {1, 2, 0};
        // What is no text (a card without a name) comes first, as in the proxy model.
        QTest::newRow("no name") << QStringLiteral("en_US") << QVariantList {QStringLiteral("Grace"), QVariant(), QStringLiteral("Alan")}
                                 << QList<int> {1, 2, 0};
    }

    void sortsAsTheCommandLineDoes()
    {
        // The order of sorevan-people's listings, in the locale of the user.
        QFETCH(QString, locale);
        QFETCH(QVariantList, names);
        QFETCH(QList<int>, order);
        // Keeps the default locale of the run, so that it can be put back and the other tests do
        // not sort by a test row's locale.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        QStandardItemModel source;
        for (int i = 0; i < names.size(); ++i) {
            auto *item = new QStandardItem;
            item->setData(names.at(i), Qt::DisplayRole);
            // The source row number travels with the item, so rows can be told apart even when
            // their names compare equal.
            item->setData(i, Qt::UserRole);
            source.appendRow(item);
        }
        // The model has to take its locale on construction: the default is restored on the next
        // line, before there is any row to sort.
        PersonsSearchModel search;
        QLocale::setDefault(before);
        search.setSourceModel(&source);
        search.sort(0);
        // Reads the source row numbers from top to bottom, giving a list that can be compared
        // directly with the expected order.
        const auto rows = [](const QAbstractItemModel *model) {
            QList<int> rows;
            for (int r = 0; r < model->rowCount(); ++r) {
                rows << model->index(r, 0).data(Qt::UserRole).toInt();
            }
            return rows;
        };
        QCOMPARE(rows(&search), order);
        // Filtered away and back: the rows that return are sorted in alike.
        search.setSearchText(QStringLiteral("no such person"));
        QCOMPARE(search.rowCount(), 0);
        search.setSearchText(QString());
        QCOMPARE(rows(&search), order);
        // A name that changes moves to its place: before every other name.
        source.item(order.last())->setData(QStringLiteral("Aaa"), Qt::DisplayRole);
        // The last name becomes "Aaa" and should lead the list, except in the "no name" data,
        // where the entry without text stays in front. There the order becomes no name, Aaa, Alan,
        // and the expected position is 1 instead of 0.
        const bool firstIsText = names.at(order.first()).metaType() == QMetaType::fromType<QString>();
        QCOMPARE(rows(&search).indexOf(order.last()), firstIsText ? 0 : 1);
    }

    // The items carry nothing but a display name, so the family name has to be taken from that
    // text: Hopper, Lovelace, Turing. Switching the setting must re-sort at once, as sort() is not
    // called again.
    void sortsByFamilyName()
    {
        QStandardItemModel source;
        for (const QString &name : {QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing"), QStringLiteral("Grace Hopper")}) {
            source.appendRow(new QStandardItem(name));
        }
        PersonsSearchModel search;
        search.setSourceModel(&source);
        search.sort(0);
        QCOMPARE(shownNames(&search),
                 (QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing"), QStringLiteral("Grace Hopper")}));
        search.setSortByFamilyName(true);
        QCOMPARE(shownNames(&search),
                 (QStringList {QStringLiteral("Grace Hopper"), QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing")}));
    }

    void searchAsYouType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name, any case") << QStringLiteral("grace") << QStringList {QStringLiteral("Grace Hopper")};
        QTest::newRow("e-mail address") << QStringLiteral("bletchley") << QStringList {QStringLiteral("Alan Turing")};
        // The framework's one rule: accents ignored, as sorevan-people search does.
        QTest::newRow("accents ignored") << QStringLiteral("Höpper") << QStringList {QStringLiteral("Grace Hopper")};
        // The digits run across a space of the stored "+44 1908 640404", so this matches only if
        // spacing is disregarded.
        QTest::newRow("phone digits") << QStringLiteral("1908640") << QStringList {QStringLiteral("Alan Turing")};
        QTest::newRow("phone as written") << QStringLiteral("1908 6404") << QStringList {QStringLiteral("Alan Turing")};
        // Beside names, e-mail addresses and numbers: every searched field of the cards.
        QTest::newRow("middle name") << QStringLiteral("murray") << QStringList {QStringLiteral("Grace Hopper")};
        QTest::newRow("nickname") << QStringLiteral("amazing") << QStringList {QStringLiteral("Grace Hopper")};
        QTest::newRow("organisation unit") << QStringLiteral("computing") << QStringList {QStringLiteral("Grace Hopper")};
        QTest::newRow("town of an address") << QStringLiteral("arlington") << QStringList {QStringLiteral("Grace Hopper")};
        // The card has "Große Straße 1" and the search is typed in small letters with ss, so both
        // sides must be brought to one form before they are compared.
        QTest::newRow("street, ß typed as ss") << QStringLiteral("grosse strasse") << QStringList {QStringLiteral("Grace Hopper")};
        // Numbers as numbers: the national form finds the international one.
        QTest::newRow("national number") << QStringLiteral("01908 640404") << QStringList {QStringLiteral("Alan Turing")};
        // In the region GB, set in initTestCase(), 00 is the prefix for calls abroad, so 0044 1908
        // 640404 and +44 1908 640404 are the same number.
        QTest::newRow("international with 00") << QStringLiteral("0044 1908 640404") << QStringList {QStringLiteral("Alan Turing")};
        // Two equal names are expected because the cards are not merged until mergeDuplicates()
        // runs.
        QTest::newRow("several") << QStringLiteral("ada") << QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace")};
        QTest::newRow("nobody") << QStringLiteral("zzz") << QStringList();
    }

    void searchAsYouType()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        search(text);
        // Waits for the list, since filtering may follow the last key with a delay. The same holds
        // after clearing, where all four rows must be back before the next data row types its
        // text.
        QTRY_COMPARE(shownNames(shown()), names);
        m_window->searchField()->clear();
        QTRY_COMPARE(shown()->rowCount(), 4);
    }

    void choosingShowsDetails()
    {
        choose(QStringLiteral("Grace Hopper"));
        QCOMPARE(m_window->shownPersonUri(), uriOf(QStringLiteral("grace.vcf")));
        auto *name = m_window->detailsView()->findChild<QLabel *>(QStringLiteral("detailsName"));
        QCOMPARE(name->text(), QStringLiteral("Grace Hopper"));
        // One contact alone has nothing to split, but it can be deleted; for a person of two
        // contacts it is the other way round.
        QVERIFY(!m_window->splitAction()->isEnabled());
        QVERIFY(m_window->deleteAction()->isEnabled());
    }

    void mergeDuplicates()
    {
        QVERIFY(m_window->mergeAction()->isEnabled());
        m_window->mergeAction()->trigger();
        // The dialog goes away by itself after it is closed. QPointer turns null then, which is
        // what the wait after the click looks for.
        QPointer<MergeDialog> dialog = m_window->findChild<MergeDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The evidence rule: two cards that share only a name are for review.
        QTRY_VERIFY(dialog->findChild<QListView *>(QStringLiteral("reviewGroups")));
        auto *list = dialog->findChild<QListView *>(QStringLiteral("reviewGroups"));
        // Waits until the list has its own delegate before its model is read, so the groups are
        // not counted on a half-built page.
        QTRY_VERIFY(qobject_cast<MergeDelegate *>(list->itemDelegate()));
        auto *groups = qobject_cast<QStandardItemModel *>(list->model());
        QCOMPARE(groups->rowCount(), 1);
        QCOMPARE(groups->item(0)->text(), QStringLiteral("Ada Lovelace"));
        // A group under review has to be ticked to take part; OK then merges the ticked contacts.
        groups->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());

        // The store is compared without waiting, as the merge is written by the time the dialog is
        // gone. The list on screen is a separate matter and is given time to follow.
        QCOMPARE(storedGroups(), uriOf(QStringLiteral("ada1.vcf")) + QLatin1Char(',') + uriOf(QStringLiteral("ada2.vcf")));
        QTRY_COMPARE(shownNames(shown()),
                     (QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing"), QStringLiteral("Grace Hopper")}));
        // The contacts remain as child rows of the one person, so the top level shrinks from four
        // to three while both cards are kept.
        QCOMPARE(shown()->rowCount(rowNamed(shown(), QStringLiteral("Ada Lovelace"))), 2);
        // Still found by either address.
        search(QStringLiteral("other.example"));
        QTRY_COMPARE(shownNames(shown()), QStringList {QStringLiteral("Ada Lovelace")});
        m_window->searchField()->clear();
        QTRY_COMPARE(shown()->rowCount(), 3);
    }

    void splitPerson_data()
    {
        // The declined run has to come first: it leaves the merged person in place for the
        // confirmed one.
        QTest::addColumn<bool>("confirm");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }

    // Split as it always did: the question's box left unticked records nothing.
    void splitPerson()
    {
        QFETCH(bool, confirm);
        choose(QStringLiteral("Ada Lovelace"));
        QVERIFY(m_window->shownPersonUri().startsWith(QLatin1String("sorevan://")));
        // A person of two contacts: no single contact to delete.
        QVERIFY(!m_window->deleteAction()->isEnabled());
        QVERIFY(m_window->splitAction()->isEnabled());
        const QString before = storedGroups();
        m_window->splitAction()->trigger();
        QPointer<QMessageBox> box = m_window->findChild<QMessageBox *>(QStringLiteral("splitConfirmation"));
        QVERIFY(box);
        QVERIFY(box->text().contains(QLatin1String("Ada Lovelace")));
        QVERIFY(box->checkBox());
        // Unticked at the start, so that simply confirming splits the person without recording
        // that its contacts must stay apart.
        QVERIFY(!box->checkBox()->isChecked());
        if (!confirm) {
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
            QTRY_VERIFY(box.isNull());
            QCOMPARE(storedGroups(), before);
            QCOMPARE(shown()->rowCount(), 3);
            return;
        }
        QTest::mouseClick(static_cast<QWidget *>(box->defaultButton()), Qt::LeftButton);
        QTRY_VERIFY(box.isNull());
        QVERIFY(storedGroups().isEmpty());
        // A plain split leaves no decision behind, so the same cards could be merged again.
        QVERIFY(PersonManager::instance()->separations().isEmpty());
        QTRY_COMPARE(shown()->rowCount(), 4);
        // Splitting changes the stored grouping, not the cards: both files must still be there.
        QCOMPARE(QFileInfo::exists(cardPath(QStringLiteral("ada1.vcf"))), true);
        QCOMPARE(QFileInfo::exists(cardPath(QStringLiteral("ada2.vcf"))), true);
        QVERIFY(m_window->findChild<QMessageBox *>(QStringLiteral("splitReport")) == nullptr);
    }

    // A row names the files to merge, the file whose contact is taken out (empty for the whole
    // person), whether the box is ticked, the pairs then recorded as "a|b", the files that stay
    // together and the number of groups the merge dialog offers. Splitting a whole person of three
    // records 3 pairs; taking out one contact records only its 2 pairs with the rest.
    void splitKeepsApart_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("detach");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QStringList>("separated");
        // Also fixes the row count awaited after the split. Two files left together make one
        // person, so 4 - (2 - 1) = 3 rows; one file or none leaves 4.
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<int>("proposed");
        const QString ada1 = QStringLiteral("ada1.vcf");
        const QString ada2 = QStringLiteral("ada2.vcf");
        const QString grace = QStringLiteral("grace.vcf");
        QTest::newRow("person, not kept apart") << QStringList {ada1, ada2} << QString() << false << QStringList() << QString() << 1;
        QTest::newRow("person of two") << QStringList {ada1, ada2} << QString() << true << QStringList {ada1 + '|' + ada2} << QString()
                                       << 0;
        QTest::newRow("person of three") << QStringList {ada1, ada2, grace} << QString() << true
                                         << QStringList {ada1 + '|' + ada2, ada1 + '|' + grace, ada2 + '|' + grace} << QString() << 0;
        // The person remains stored with ada2 as its single contact, which is why the remaining
        // group is not empty here.
        QTest::newRow("contact, not kept apart") << QStringList {ada1, ada2} << ada1 << false << QStringList() << ada2 << 1;
        QTest::newRow("contact of two") << QStringList {ada1, ada2} << ada1 << true << QStringList {ada1 + '|' + ada2} << ada2 << 0;
        // The rest of the person stays one: that pair is not split apart.
        QTest::newRow("contact of three") << QStringList {ada1, ada2, grace} << ada1 << true
                                          << QStringList {ada1 + '|' + ada2, ada1 + '|' + grace} << ada2 + ',' + grace << 0;
    }

    void splitKeepsApart()
    {
        QFETCH(QStringList, members);
        QFETCH(QString, detach);
        QFETCH(bool, keep);
        QFETCH(QStringList, separated);
        QFETCH(QString, remaining);
        QFETCH(int, proposed);
        PersonManager *manager = PersonManager::instance();
        QStringList uris;
        for (const QString &file : std::as_const(members)) {
            uris << uriOf(file);
        }
        // Merges directly through the manager, as the dialog has its own test. The result is the
        // new person's URI, or empty if the merge is refused.
        const QString person = manager->mergeContacts(uris);
        QVERIFY(!person.isEmpty());
        // While the person is not shown yet, the index is invalid and rowCount() counts the top
        // level instead. That is 4 before the merge, which equals neither 2 nor 3, so the wait
        // does not end on the old list.
        QTRY_COMPARE(shown()->rowCount(personRowOf(person)), int(members.size()));
        const QModelIndex personRow = personRowOf(person);
        QModelIndex row = personRow;
        if (!detach.isEmpty()) {
            // The contact row of the card to detach, known by its address.
            const QString email = detach == QLatin1String("ada1.vcf") ? QStringLiteral("ada@analytical.example") : QString();
            // Starts from an invalid index, so a contact that is not found fails the check below
            // rather than splitting the whole person. The address to look for is known here for
            // ada1.vcf alone; data that detaches another card needs its address added.
            row = QModelIndex();
            for (int r = 0; r < shown()->rowCount(personRow); ++r) {
                const QModelIndex child = shown()->index(r, 0, personRow);
                const auto contact = child.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
                if (contact && contact->customProperty(AbstractContact::EmailProperty).toString() == email) {
                    row = child;
                }
            }
            QVERIFY(row.isValid());
        }
        // The current row decides what is split: on the person row the whole person is dissolved,
        // on a contact row that one contact is taken out.
        m_window->personsView()->setCurrentIndex(row);
        QVERIFY(m_window->splitAction()->isEnabled());
        m_window->splitAction()->trigger();
        QPointer<QMessageBox> box = m_window->findChild<QMessageBox *>(QStringLiteral("splitConfirmation"));
        QVERIFY(box);
        QVERIFY(box->checkBox());
        if (keep) {
            QTest::mouseClick(box->checkBox(), Qt::LeftButton);
            QVERIFY(box->checkBox()->isChecked());
        }
        QTest::mouseClick(static_cast<QWidget *>(box->defaultButton()), Qt::LeftButton);
        QTRY_VERIFY(box.isNull());
        QVERIFY(m_window->findChild<QMessageBox *>(QStringLiteral("splitReport")) == nullptr);

        QString expectedGroups;
        // Without this check an empty text would still split into one empty entry and produce the
        // URI of a file without a name.
        if (!remaining.isEmpty()) {
            QStringList rest;
            for (const QString &file : remaining.split(QLatin1Char(','))) {
                rest << uriOf(file);
            }
            expectedGroups = rest.join(QLatin1Char(','));
        }
        QCOMPARE(storedGroups(), expectedGroups);
        QList<QPair<QString, QString>> expected;
        // The lists are compared in order, so the data has to name the pairs sorted and with the
        // smaller file first: ada1|ada2, ada1|grace, ada2|grace.
        for (const QString &pair : std::as_const(separated)) {
            expected.append({uriOf(pair.section(QLatin1Char('|'), 0, 0)), uriOf(pair.section(QLatin1Char('|'), 1, 1))});
        }
        QCOMPARE(manager->separations(), expected);
        for (const auto &pair : std::as_const(expected)) {
            QVERIFY(manager->areSeparated(pair.first, pair.second));
        }
        // Merging the same contacts again is refused while they are kept apart.
        if (keep) {
            // One separated pair is enough to refuse the whole merge. For "contact of three", ada2
            // and grace may stay together, but ada1 is kept apart from both.
            QVERIFY(manager->mergeContacts(uris).isEmpty());
        }

        // The merge dialog proposes the two Ada cards again only when they were not kept apart.
        QTRY_COMPARE(shown()->rowCount(), 4 - qMax(0, int(remaining.split(QLatin1Char(','), Qt::SkipEmptyParts).size()) - 1));
        m_window->mergeAction()->trigger();
        QPointer<MergeDialog> dialog = m_window->findChild<MergeDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->findChild<QListView *>(QStringLiteral("reviewGroups")));
        auto *list = dialog->findChild<QListView *>(QStringLiteral("reviewGroups"));
        QTRY_VERIFY(qobject_cast<MergeDelegate *>(list->itemDelegate()));
        auto *groups = qobject_cast<QStandardItemModel *>(list->model());
        // Only the Ada cards share a name, so there is at most one group, and a recorded decision
        // between them removes it.
        QCOMPARE(groups->rowCount(), proposed);
        if (proposed) {
            QCOMPARE(groups->item(0)->text(), QStringLiteral("Ada Lovelace"));
        }
        // Cancel leaves the store as the split made it, so the clean-up below has just that to
        // undo.
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());

        // Takes the decisions back first, because the next data row merges the same contacts and
        // would be refused. Then the remaining persons are dissolved, including one that has a
        // single contact left.
        for (const auto &pair : std::as_const(expected)) {
            QVERIFY(manager->unseparateContacts(pair.first, pair.second));
        }
        const QList<QString> persons = manager->allPersons().uniqueKeys();
        for (const QString &p : persons) {
            QVERIFY(manager->unmergeContact(p));
        }
        QTRY_COMPARE(shown()->rowCount(), 4);
    }

    // The database refuses one decision of three: the split and its
    // decisions are one change, so nothing is stored, the person stays
    // whole, and the user is told why.
    void splitKeepApartRefused()
    {
        PersonManager *manager = PersonManager::instance();
        const QString ada1 = uriOf(QStringLiteral("ada1.vcf"));
        const QString ada2 = uriOf(QStringLiteral("ada2.vcf"));
        const QString grace = uriOf(QStringLiteral("grace.vcf"));
        const QString person = manager->mergeContacts({ada1, ada2, grace});
        QVERIFY(!person.isEmpty());
        QTRY_COMPARE(shown()->rowCount(personRowOf(person)), 3);
        const QModelIndex personRow = personRowOf(person);

        // A named connection of its own, so the test can alter the manager's database file without
        // touching the connection that the manager uses.
        const QString connection = QStringLiteral("tst_sorevancontacts_refuse");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(m_data.filePath(QStringLiteral("sorevan/persondb")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Refuses just the pair of ada2 and grace. The pairs ada1|ada2 and ada1|grace would
            // pass, so if the split were not undone as a whole, some of it would remain stored and
            // the checks below would notice.
            QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER refuseSeparation BEFORE INSERT ON separations WHEN NEW.contactA = '%1' "
                                               "AND NEW.contactB = '%2' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                    .arg(ada2, grace)),
                     qPrintable(query.lastError().text()));
        }

        m_window->personsView()->setCurrentIndex(personRow);
        m_window->splitAction()->trigger();
        QPointer<QMessageBox> box = m_window->findChild<QMessageBox *>(QStringLiteral("splitConfirmation"));
        QVERIFY(box);
        // The box must be ticked here: without a decision to record there is no insert into
        // separations, and the trigger would not fire.
        QTest::mouseClick(box->checkBox(), Qt::LeftButton);
        QTest::mouseClick(static_cast<QWidget *>(box->defaultButton()), Qt::LeftButton);
        QTRY_VERIFY(box.isNull());

        QPointer<QMessageBox> report = m_window->findChild<QMessageBox *>(QStringLiteral("splitReport"));
        QVERIFY(report);
        QVERIFY(report->isVisible());
        QCOMPARE(report->icon(), QMessageBox::Warning);
        QVERIFY2(report->text().contains(QLatin1String("could not be split")), qPrintable(report->text()));
        // The database's own message has to reach the user; its text is the one given to RAISE in
        // the trigger.
        QVERIFY2(report->informativeText().contains(QLatin1String("refused by the test")), qPrintable(report->informativeText()));
        // Nothing was stored: the person is whole, no decision was recorded.
        QCOMPARE(manager->contactsForPersonUri(person).size(), 3);
        QVERIFY(manager->separations().isEmpty());
        report->close();
        QTRY_VERIFY(report.isNull());

        {
            // Fetches the connection opened above by its name. It is used in an inner block so
            // that the handle and the query are gone before removeDatabase(), which warns about a
            // connection still in use.
            QSqlDatabase db = QSqlDatabase::database(connection);
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuseSeparation")));
        }
        QSqlDatabase::removeDatabase(connection);
        // The refused split left the person whole, so it is dissolved here to give the next test
        // its four rows.
        QVERIFY(manager->unmergeContact(person));
        QTRY_COMPARE(shown()->rowCount(), 4);
    }

    void deleteContact_data()
    {
        // Declined comes first, as the confirmed run deletes the card for good.
        QTest::addColumn<bool>("confirm");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }

    void deleteContact()
    {
        QFETCH(bool, confirm);
        choose(QStringLiteral("Alan Turing"));
        QVERIFY(m_window->deleteAction()->isEnabled());
        m_window->deleteAction()->trigger();
        QPointer<QMessageBox> box = m_window->findChild<QMessageBox *>(QStringLiteral("deleteConfirmation"));
        QVERIFY(box);
        QVERIFY(box->text().contains(QLatin1String("Alan Turing")));
        QTest::mouseClick(box->button(confirm ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        QTRY_VERIFY(box.isNull());
        if (!confirm) {
            QVERIFY(QFileInfo::exists(cardPath(QStringLiteral("alan.vcf"))));
            QCOMPARE(shown()->rowCount(), 4);
            return;
        }
        // The file must be gone as soon as the question has closed; just the list is given time to
        // catch up.
        QVERIFY(!QFileInfo::exists(cardPath(QStringLiteral("alan.vcf"))));
        // The directory watch reports the removal; the list follows.
        QTRY_VERIFY(!rowNamed(shown(), QStringLiteral("Alan Turing")).isValid());
        QCOMPARE(shown()->rowCount(), 3);
    }

    void followsNewFiles()
    {
        // Nothing tells the window to reload: the new file has to be noticed by itself. The list
        // holds Ada, Ada and Grace at this point, so Hedy belongs at index 3.
        QVERIFY(write(cardPath(QStringLiteral("hedy.vcf")), card(QStringLiteral("Hedy Lamarr"), QStringLiteral("hedy@spread.example"))));
        QTRY_VERIFY(rowNamed(shown(), QStringLiteral("Hedy Lamarr")).isValid());
        // Sorted in among the others.
        QCOMPARE(shownNames(shown()).indexOf(QStringLiteral("Hedy Lamarr")), 3);
    }

    void importFiles()
    {
        // The files to import lie outside the card directory, so a contact that appears must come
        // from the import and not from the directory being watched.
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString several = outside.filePath(QStringLiteral("export.vcf"));
        QVERIFY(write(several,
                      card(QStringLiteral("Joan Clarke"), QStringLiteral("joan@hut8.example"))
                          + card(QStringLiteral("Claude Shannon"), QStringLiteral("shannon@info.example"))));
        const QString empty = outside.filePath(QStringLiteral("empty.vcf"));
        QVERIFY(write(empty, QByteArray()));
        // Opening a named pipe to read blocks until somebody writes to it, so the import has to
        // look at the kind of file first; otherwise the test would hang here.
        const QString fifo = outside.filePath(QStringLiteral("fifo.vcf"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        const int before = shown()->rowCount();
        // Good and bad files go in together: the three that cannot be used must not keep the two
        // cards of the first from being added.
        m_window->importFiles({several, empty, fifo, outside.filePath(QStringLiteral("missing.vcf"))});
        // One contact per card, each in a file of its own.
        QTRY_COMPARE(shown()->rowCount(), before + 2);
        QVERIFY(rowNamed(shown(), QStringLiteral("Joan Clarke")).isValid());
        QVERIFY(rowNamed(shown(), QStringLiteral("Claude Shannon")).isValid());
        const QStringList own = QDir(cardPath(QStringLiteral("own"))).entryList(QDir::Files);
        QCOMPARE(own.size(), 2);

        QPointer<QMessageBox> report = m_window->findChild<QMessageBox *>(QStringLiteral("importReport"));
        QVERIFY(report);
        const QString details = report->detailedText();
        // The details name the path of a refused file with its reason. For the missing file the
        // check ends at the colon, as the system's wording of the error may differ. The file that
        // was imported must not appear.
        QVERIFY(details.contains(empty + QStringLiteral(" is not a vCard file")));
        QVERIFY(details.contains(fifo + QStringLiteral(" is not a regular file")));
        QVERIFY(details.contains(QStringLiteral("cannot read %1: ").arg(outside.filePath(QStringLiteral("missing.vcf")))));
        QVERIFY(!details.contains(several));
        report->close();

        // The same cards again: present already, so nothing is added, and the window says so.
        m_window->importFiles({several});
        QCOMPARE(m_window->messageBar()->text(), QStringLiteral("Nothing imported: all 2 cards are present already"));
        // A fixed wait, since the count is already right and a QTRY_COMPARE would pass at once. It
        // gives a wrongly added card time to show up before the rows and files are counted again.
        QTest::qWait(200);
        QCOMPARE(shown()->rowCount(), before + 2);
        QCOMPARE(QDir(cardPath(QStringLiteral("own"))).entryList(QDir::Files).size(), 2);
    }
};

// Supplies main() with an application object and runs the slots. The moc output is included after
// it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(SorevanContactsTest)
#include "tst_sorevancontacts.moc"
