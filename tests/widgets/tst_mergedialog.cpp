/*
 * Drives MergeDialog over contacts held in memory and checks which groups of duplicates it lists,
 * how they are ticked, merged or kept apart, and what PersonManager has stored afterwards. A
 * typical test adds contacts, builds a PersonsModel and a dialog, and calls searched(), which sets
 * the model and waits for the results; parts() then hands out the dialog's widgets. Merging runs
 * from the event loop, so tests wait for finished or groupsMerged before they read storedGroups().
 * The contact source and PersonManager are shared by all tests, which is why init() resets the
 * fixture before each one.
 */
#include "../platform/widgets/drawncheckbox.h"
#include "widgetsfixture.h"

#include <match.h>
#include <matchgroup.h>
#include <mergedelegate.h>
#include <mergedialog.h>
#include <personsmodel.h>
#include <solvedgroup.h>
#include <vypixmapsequencewidget.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>

using namespace Sorevan;
using TestSupport::addContact;
using WidgetsFixture::memory;
using WidgetsFixture::uri;

namespace
{
// Given to QTest::ignoreMessage as plain text, so it must equal the dialog's warning exactly. An
// expected message that never arrives fails the test.
const char searchWarning[] = "MergeDialog failed to launch the duplicates research";

/// Adds one contact per name, "memory:/<n>" in order.
void addPersons(const QStringList &names)
{
    // The position in the list becomes the number in the uri: for Zed, Amy, Zed, Amy the two Zeds
    // are contacts 0 and 2. The expected results below rely on this.
    int n = 0;
    for (const QString &name : names) {
        QVariantMap properties = TestSupport::named(name);
        // This one name brings a picture along, in a single colour that pictureBecomesIcon() looks
        // for in the group's icon.
        if (name == QLatin1String("Pictured")) {
            QImage picture(40, 20, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            properties.insert(QStringLiteral("picture"), picture);
        }
        addContact(memory(), uri(QString::number(n++)), properties);
    }
}

// Borrowed pointers to the dialog's own children, valid only as long as the dialog lives.
struct Opened
{
    QListView *view = nullptr;
    QStandardItemModel *groups = nullptr;
    QDialogButtonBox *buttons = nullptr;
    VyPixmapSequenceWidget *busy = nullptr;
};

Opened parts(MergeDialog &dialog)
{
    Opened o;
    // Without a name findChild returns the first list it meets. With the evidence rule there are
    // two, so tests that work in one of them look it up as "strongGroups" or "reviewGroups".
    o.view = dialog.findChild<QListView *>();
    // Null if the view had a model of another class; construction() checks for that.
    o.groups = qobject_cast<QStandardItemModel *>(o.view->model());
    o.buttons = dialog.findChild<QDialogButtonBox *>();
    o.busy = dialog.findChild<VyPixmapSequenceWidget *>();
    return o;
}

QStringList topLevelNames(const QStandardItemModel *groups)
{
    QStringList names;
    for (int r = 0; r < groups->rowCount(); ++r) {
        names << groups->item(r)->text();
    }
    return names;
}

/// Stored persons as "contact,contact|...", each group and the list sorted.
QString storedGroups()
{
    // Maps each person to its contacts, one entry per contact. A contact that belongs to no stored
    // person does not appear, so an empty result means that nothing was merged.
    const QMultiHash<QString, QString> all = PersonManager::instance()->allPersons();
    QStringList groups;
    // uniqueKeys() names a person once however many contacts it has. Hash order is arbitrary,
    // hence the two sorts: contacts 2 and 0 of one person read "memory:/0,memory:/2" whichever
    // comes first.
    const QList<QString> persons = all.uniqueKeys();
    for (const QString &person : persons) {
        QStringList contacts = all.values(person);
        contacts.sort();
        groups << contacts.join(QLatin1Char(','));
    }
    groups.sort();
    return groups.join(QLatin1Char('|'));
}

/// Hans Müller twice with one mobile number (strong), Eva Weber twice by name only (review), Bob alone.
void addEvidenceBook()
{
    const QVariantMap phone {{QStringLiteral("phoneNumber"), QStringLiteral("+491701234567")}};
    addContact(memory(), uri(QStringLiteral("0")), TestSupport::named(QStringLiteral("Hans Müller"), phone));
    addContact(memory(), uri(QStringLiteral("1")), TestSupport::named(QStringLiteral("müller, hans"), phone));
    addContact(memory(), uri(QStringLiteral("2")), TestSupport::named(QStringLiteral("Eva Weber")));
    addContact(memory(), uri(QStringLiteral("3")), TestSupport::named(QStringLiteral("Eva Weber")));
    addContact(memory(), uri(QStringLiteral("4")), TestSupport::named(QStringLiteral("Bob Babbage")));
}

/// Selects the group row @p row of @p view with a click on its name, as a person does.
void clickRow(QListView *view, int row)
{
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view. Ten pixels below the top stays within the row's own 35 pixels, even when a panel
    // extends it downwards.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 120, rect.top() + 10));
}
}

class MergeDialogTest : public QObject
{
    Q_OBJECT

private:
    // Holds the "persondb" database file that failedMergeIsShown() locks; the directory is removed
    // with the test object.
    QTemporaryDir m_dir;

    /// Opens a dialog over @p model and waits for the search to end.
    static bool searched(MergeDialog &dialog, PersonsModel &model)
    {
        // The model's initialization arrives after the search has started.
        QTest::ignoreMessage(QtWarningMsg, searchWarning);
        // Starts the first search, so a test that wants another rule sets it before calling
        // searched().
        dialog.setPersonsModel(&model);
        const Opened o = parts(dialog);
        // The MergeDelegate is installed once a search has delivered, even if it found no group,
        // so it marks the end of the search where a row count could not. Returns false on timeout;
        // callers wrap the call in QVERIFY.
        return QTest::qWaitFor([&] {
            return qobject_cast<MergeDelegate *>(o.view->itemDelegate()) != nullptr && model.isInitialized();
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here keeps all the tests from running, so they need not check the fixture
        // again.
        QVERIFY(WidgetsFixture::setUp(m_dir));
        QVERIFY(memory());
    }

    // Qt Test calls this before each test function and each data row, so every one of them can
    // number its contacts from 0 again.
    void init() { WidgetsFixture::reset(); }

    void construction()
    {
        // No model is set here: all that is checked must be there from the constructor on.
        MergeDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Duplicates Manager"));
        QCOMPARE(dialog.minimumSize(), QSize(450, 350));
        const Opened o = parts(dialog);
        QVERIFY(o.view && o.groups && o.buttons && o.busy);
        QCOMPARE(o.view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(o.buttons->button(QDialogButtonBox::Ok));
        QVERIFY(o.buttons->button(QDialogButtonBox::Cancel));
        // isHidden() and not !isVisible(): in a dialog that was never shown no child is visible,
        // but only an explicitly hidden one reports isHidden().
        QVERIFY(o.busy->isHidden());
        QCOMPARE(o.busy->interval(), 100);
        QCOMPARE(o.busy->sequence().frameSize(), QSize(22, 22));
        QVERIFY(o.busy->sequence().frameCount() > 1);
    }

    void groupsSortedByName()
    {
        // Added out of order on purpose of the sorting check: Zed is 0 and 4, Mia 1, 5 and 7, Amy
        // 3 and 6. Solo has no double and must not get a row.
        addPersons({QStringLiteral("Zed"), QStringLiteral("Mia"), QStringLiteral("Solo"), QStringLiteral("Amy"), QStringLiteral("Zed"),
                    QStringLiteral("Mia"), QStringLiteral("Amy"), QStringLiteral("Mia")});
        // The model is declared before the dialog, here and in the other tests, so the dialog that
        // uses it is destroyed first.
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        const Opened o = parts(dialog);
        QCOMPARE(topLevelNames(o.groups), (QStringList {QStringLiteral("Amy"), QStringLiteral("Mia"), QStringLiteral("Zed")}));
        QCOMPARE(o.groups->item(0)->rowCount(), 1);
        // Three of one name: one group, a child for each of the two others.
        QCOMPARE(o.groups->item(1)->rowCount(), 2);
        QCOMPARE(o.groups->item(2)->rowCount(), 1);

        const QStandardItem *group = o.groups->item(2);
        const QStandardItem *child = group->child(0);
        for (const QStandardItem *item : {group, child}) {
            // The type is checked along with the value because an item with no check state at all
            // would also give 0 from toInt().
            const QVariant check = item->data(Qt::CheckStateRole);
            QCOMPARE(check.metaType(), QMetaType::fromType<int>());
            QCOMPARE(check.toInt(), 0);
            QVERIFY(item->isCheckable());
            QCOMPARE(item->data(Qt::SizeHintRole).toSize(), QSize(35, 35));
            QCOMPARE(item->data(Qt::UserRole + 200), QVariant(true));
            QCOMPARE(item->text(), QStringLiteral("Zed"));
            // No picture: the model's placeholder pixmap becomes the icon.
            QVERIFY(!item->icon().isNull());
        }
        // The group row itself carries no match. Matches sit on the children, so a group of n
        // persons holds n - 1 of them.
        QVERIFY(!group->data(MergeDialog::MatchRole).isValid());
        const QVariant matchValue = child->data(MergeDialog::MatchRole);
        QCOMPARE(matchValue.metaType(), QMetaType::fromType<Match>());
        const Match match = matchValue.value<Match>();
        QCOMPARE(match.reasons, QList<Match::MatchReason> {Match::NameMatch});
        // The two Zeds were added as contacts 0 and 4, and the match keeps them in the order of
        // their model rows.
        QCOMPARE(match.lowerIndex.data(PersonsModel::PersonUriRole).toString(), uri(QStringLiteral("0")));
        QCOMPARE(match.upperIndex.data(PersonsModel::PersonUriRole).toString(), uri(QStringLiteral("4")));
    }

    // Groups are the unit: one row per group and one child per other person
    // (never one per pair), whose matches alone make the whole group.
    void groupsNotPairsAreTheUnit_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("groups");
        // Written as name and child count. Four persons make six pairs but only three children; a
        // row per pair would show here.
        QTest::newRow("four of one name") << QStringList {"Quad", "Quad", "Quad", "Quad"} << QStringList {"Quad:3"};
        // Ann is at 0, 2 and 4 and gets two children, Bo at 1 and 3 gets one, and the single Cy
        // gets no group.
        QTest::newRow("two names, interleaved") << QStringList {"Ann", "Bo", "Ann", "Bo", "Ann", "Cy"} << QStringList {"Ann:2", "Bo:1"};
    }

    void groupsNotPairsAreTheUnit()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, groups);
        addPersons(names);
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        const Opened o = parts(dialog);
        QStringList shown;
        for (int row = 0; row < o.groups->rowCount(); ++row) {
            const QStandardItem *group = o.groups->item(row);
            shown << group->text() + QLatin1Char(':') + QString::number(group->rowCount());
            QList<Match> matches;
            QSet<QString> persons {group->text()};
            QSet<int> rows;
            for (int i = 0; i < group->rowCount(); ++i) {
                const Match match = group->child(i)->data(MergeDialog::MatchRole).value<Match>();
                matches << match;
                // Both ends of each match go into a set. Quad's three matches name six rows, of
                // which four are different: its four persons.
                rows << match.lowerIndex.row() << match.upperIndex.row();
            }
            // Every person of the group once, and the children's matches join them all.
            QCOMPARE(rows.size(), group->rowCount() + 1);
            // Matches that did not connect, such as 0-1 and 2-3 without a link, would come back as
            // two groups, and ticking the row would not merge everyone in it.
            const QList<MatchGroup> joined = groupMatches(matches);
            QCOMPARE(joined.size(), 1);
            QCOMPARE(joined.first().persons.size(), group->rowCount() + 1);
        }
        QCOMPARE(shown, groups);
    }

    void noDuplicates()
    {
        addPersons({QStringLiteral("One"), QStringLiteral("Two")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        QCOMPARE(parts(dialog).groups->rowCount(), 0);
    }

    // The evidence rule finds the cards of one person written differently,
    // and the match carries its reasons for the delegate's panel.
    void evidenceRule()
    {
        const QVariantMap phone {{QStringLiteral("phoneNumber"), QStringLiteral("+491701234567")}};
        addContact(memory(), uri(QStringLiteral("0")), TestSupport::named(QStringLiteral("Hans Müller"), phone));
        addContact(memory(), uri(QStringLiteral("1")), TestSupport::named(QStringLiteral("müller, hans"), phone));
        addContact(memory(), uri(QStringLiteral("2")), TestSupport::named(QStringLiteral("Eva Weber")));
        {
            // With the exact rule, the default, the two spellings of Hans Müller are different
            // names and nothing is found. The block ends this model and dialog before the same
            // contacts are searched again.
            PersonsModel model;
            MergeDialog exact;
            QCOMPARE(exact.duplicatesRule(), DuplicatesFinder::ExactNameRule);
            QVERIFY(searched(exact, model));
            QCOMPARE(parts(exact).groups->rowCount(), 0);
        }
        PersonsModel model;
        MergeDialog dialog;
        dialog.setDuplicatesRule(DuplicatesFinder::EvidenceRule);
        QCOMPARE(dialog.duplicatesRule(), DuplicatesFinder::EvidenceRule);
        QVERIFY(searched(dialog, model));
        const QStandardItemModel *groups = parts(dialog).groups;
        QCOMPARE(groups->rowCount(), 1);
        QCOMPARE(groups->item(0)->rowCount(), 1);
        const Match match = groups->item(0)->child(0)->data(MergeDialog::MatchRole).value<Match>();
        // The list is compared in order: the name reason first, then the phone number.
        QCOMPARE(match.reasons, (QList<Match::MatchReason> {Match::NormalizedNameMatch, Match::PhoneNumberMatch}));
        QCOMPARE(match.matchReasons(),
                 (QStringList {QStringLiteral("Name (ignoring case, accents and order)"), QStringLiteral("Phone number")}));
    }

    // A group's box ticks with a click where it is drawn, and Ok merges it.
    void clickTicksTheDrawnBox()
    {
        addPersons({QStringLiteral("Zed"), QStringLiteral("Amy"), QStringLiteral("Zed"), QStringLiteral("Amy")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const Opened o = parts(dialog);
        QStandardItem *zed = o.groups->item(1);
        // Extended, the row is taller and the box stays in its top part.
        o.view->selectionModel()->select(zed->index(), QItemSelectionModel::ClearAndSelect);
        // Asks where the box was actually drawn instead of assuming a position; an empty rectangle
        // means that no box was found.
        const QRect box = TestSupport::drawnCheckBox(*o.view, zed);
        QVERIFY(!box.isEmpty());
        QTest::mouseClick(o.view->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(zed->checkState(), Qt::Checked);
        QCOMPARE(o.groups->item(0)->checkState(), Qt::Unchecked);

        // The spy has to exist before the click, or it could miss the signal.
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mouseClick(o.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        // Only the ticked Zeds, contacts 0 and 2, form a person; the unticked Amys stay separate.
        QCOMPARE(storedGroups(), uri(QStringLiteral("0")) + QLatin1Char(',') + uri(QStringLiteral("2")));
        QCOMPARE(dialog.solvedGroups().size(), 1);
        QCOMPARE(dialog.solvedGroups().first().outcome, SolvedGroup::Merged);
    }

    // Under the evidence rule: strong and review apart, each pair's evidence
    // in the panel, "Merge All Strong" merges the strong groups and the
    // dialog stays, saying what it merged.
    void evidenceListsStrongAndReviewApart()
    {
        addEvidenceBook();
        PersonsModel model;
        MergeDialog dialog;
        dialog.setDuplicatesRule(DuplicatesFinder::EvidenceRule);
        QVERIFY(searched(dialog, model));
        dialog.resize(600, 600);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *strong = dialog.findChild<QListView *>(QStringLiteral("strongGroups"));
        auto *review = dialog.findChild<QListView *>(QStringLiteral("reviewGroups"));
        QVERIFY(strong && review);
        QCOMPARE(strong->model()->rowCount(), 1);
        QCOMPARE(review->model()->rowCount(), 1);
        QCOMPARE(strong->model()->index(0, 0).data().toString(), QStringLiteral("Hans Müller"));
        QCOMPARE(review->model()->index(0, 0).data().toString(), QStringLiteral("Eva Weber"));

        // The click selects the row, which extends it: the delegate then has a panel for that
        // index.
        clickRow(strong, 0);
        auto *delegate = qobject_cast<MergeDelegate *>(strong->itemDelegate());
        QVERIFY(delegate->isExtended(strong->model()->index(0, 0)));
        QWidget *panel = delegate->extender(strong->model()->index(0, 0));
        auto *evidence = panel->findChild<QLabel *>(QStringLiteral("evidence"));
        QVERIFY(evidence);
        // Which field, with the value on either side.
        QVERIFY2(evidence->text().contains(QStringLiteral("Phone number: +491701234567")), qPrintable(evidence->text()));
        QVERIFY2(evidence->text().contains(QStringLiteral("Hans Müller / müller, hans")), qPrintable(evidence->text()));
        QVERIFY2(evidence->text().contains(QStringLiteral("(Strong)")), qPrintable(evidence->text()));
        QVERIFY2(evidence->text().contains(QStringLiteral("same mobile number")), qPrintable(evidence->text()));
        // The panel is shown, under its row and inside it.
        QTRY_VERIFY(panel->isVisible());
        QTRY_VERIFY(strong->visualRect(strong->model()->index(0, 0)).contains(panel->geometry()));
        // The row is as tall as its own part and the panel, not taller: the
        // panel's wrapped text was measured at the width it is shown.
        QTRY_COMPARE(strong->visualRect(strong->model()->index(0, 0)).height(), 35 + panel->height());

        auto *mergeAll = dialog.findChild<QPushButton *>(QStringLiteral("mergeAllStrong"));
        QVERIFY(mergeAll && mergeAll->isEnabled());
        QSignalSpy merged(&dialog, &MergeDialog::groupsMerged);
        QTest::mouseClick(mergeAll, Qt::LeftButton);
        // wait() only sees a signal emitted after it starts, so this also relies on the merge
        // running from the event loop and not inside the click.
        QVERIFY(merged.wait());
        // Contacts 0 and 1 are the strong pair. The review pair, 2 and 3, must not be touched by
        // this button and stays listed below.
        QCOMPARE(storedGroups(), uri(QStringLiteral("0")) + QLatin1Char(',') + uri(QStringLiteral("1")));
        // Still open, saying what was merged; the merged group is gone from the list.
        QVERIFY(dialog.isVisible());
        auto *status = dialog.findChild<QLabel *>(QStringLiteral("mergeStatus"));
        QVERIFY(status->isVisible());
        QVERIFY2(status->text().contains(QStringLiteral("Hans Müller: merged")), qPrintable(status->text()));
        QCOMPARE(strong->model()->rowCount(), 0);
        // With no strong group left there is nothing for the button to merge.
        QVERIFY(!mergeAll->isEnabled());
        QCOMPARE(review->model()->rowCount(), 1);
    }

    // "Not the Same Person" records the group's persons as different people:
    // the group leaves the list and is not suggested again.
    void notTheSamePerson()
    {
        addEvidenceBook();
        {
            // The block ends the first dialog and model, so the second search can only know of the
            // separation through PersonManager.
            PersonsModel model;
            MergeDialog dialog;
            dialog.setDuplicatesRule(DuplicatesFinder::EvidenceRule);
            QVERIFY(searched(dialog, model));
            dialog.resize(600, 600);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *review = dialog.findChild<QListView *>(QStringLiteral("reviewGroups"));
            clickRow(review, 0);
            auto *delegate = qobject_cast<MergeDelegate *>(review->itemDelegate());
            QWidget *panel = delegate->extender(review->model()->index(0, 0));
            QVERIFY(panel);
            auto *button = panel->findChild<QPushButton *>(QStringLiteral("keepApart"));
            QVERIFY(button);
            QTRY_VERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            // No waiting here, unlike after a merge: the row goes and the separation is recorded
            // within the click.
            QCOMPARE(review->model()->rowCount(), 0);
            QVERIFY(PersonManager::instance()->areSeparated(uri(QStringLiteral("2")), uri(QStringLiteral("3"))));
            // Keeping contacts apart must not create a person for either of them.
            QVERIFY(storedGroups().isEmpty());
        }
        PersonsModel model;
        MergeDialog again;
        again.setDuplicatesRule(DuplicatesFinder::EvidenceRule);
        QVERIFY(searched(again, model));
        // Same contacts and same rule as before; without the recorded separation the Eva Weber
        // pair would be listed again.
        QCOMPARE(again.findChild<QListView *>(QStringLiteral("reviewGroups"))->model()->rowCount(), 0);
        // PersonManager is shared and other tests use the same uris, so the separation is taken
        // back rather than left to hide this pair from them.
        PersonManager::instance()->unseparateContacts(uri(QStringLiteral("2")), uri(QStringLiteral("3")));
    }

    // A merge the database cannot take keeps the dialog open, saying so.
    void failedMergeIsShown()
    {
        addPersons({QStringLiteral("Zed"), QStringLiteral("Zed")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        dialog.show();
        const Opened o = parts(dialog);
        o.groups->item(0)->setCheckState(Qt::Checked);
        // A second connection to the database file the merge writes to, under its own name so that
        // it does not replace another connection.
        QSqlDatabase blocker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
        blocker.setDatabaseName(m_dir.filePath(QStringLiteral("persondb")));
        QVERIFY(blocker.open());
        {
            QSqlQuery lock(blocker);
            // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything, so the
            // merge cannot write while this transaction is open.
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
            // Two warnings must arrive: the first may have any text, the second has to mention the
            // failed merge.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failing to merge")));
            QSignalSpy merged(&dialog, &MergeDialog::groupsMerged);
            QTest::mouseClick(o.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            // Longer than the default five seconds, because Qt's SQLite driver itself keeps trying
            // a locked database for five seconds before it reports an error.
            QVERIFY(merged.wait(20000));
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        }
        blocker.close();
        // The query is already gone with its block; this handle has to go too, since
        // removeDatabase() warns about a connection that is still in use.
        blocker = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
        QVERIFY(dialog.isVisible());
        // The view is disabled while a merge runs, so a failure has to enable it again for another
        // try.
        QVERIFY(o.view->isEnabled());
        auto *status = dialog.findChild<QLabel *>(QStringLiteral("mergeStatus"));
        QVERIFY2(status->text().contains(QStringLiteral("could not be merged")), qPrintable(status->text()));
        // The group stays, to be tried again.
        QCOMPARE(o.groups->rowCount(), 1);
        QVERIFY(storedGroups().isEmpty());
    }

    void emptyModelRetriesAndWarns()
    {
        PersonsModel model;
        MergeDialog dialog;
        // Once when the model is set, once more when it is initialized: still empty.
        QTest::ignoreMessage(QtWarningMsg, searchWarning);
        // One call covers one message, so the same text is registered twice; a missing second
        // warning would mean that the search was not tried again.
        QTest::ignoreMessage(QtWarningMsg, searchWarning);
        dialog.setPersonsModel(&model);
        QTRY_VERIFY(model.isInitialized());
        // Lets whatever the initialization has queued run before checking that no search delivered
        // and no MergeDelegate was installed.
        QCoreApplication::processEvents();
        QVERIFY(!qobject_cast<MergeDelegate *>(parts(dialog).view->itemDelegate()));
    }

    void pictureBecomesIcon()
    {
        addPersons({QStringLiteral("Pictured"), QStringLiteral("Pictured")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        const QIcon icon = parts(dialog).groups->item(0)->icon();
        QVERIFY(!icon.isNull());
        // Asked for at the picture's own size of 40 by 20, so pixel (20, 10) is its middle, well
        // away from any edge effect.
        const QImage image = icon.pixmap(QSize(40, 20)).toImage();
        QCOMPARE(image.pixelColor(20, 10), QColor(Qt::darkCyan));
    }

    void tickedGroupIsMerged()
    {
        addPersons({QStringLiteral("Zed"), QStringLiteral("Amy"), QStringLiteral("Zed"), QStringLiteral("Amy")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        dialog.show();
        const Opened o = parts(dialog);
        QCOMPARE(topLevelNames(o.groups), (QStringList {QStringLiteral("Amy"), QStringLiteral("Zed")}));
        // Ticks the group in the model; clickTicksTheDrawnBox() covers the way there by mouse.
        o.groups->item(1)->setCheckState(Qt::Checked);

        QSignalSpy finished(&dialog, &QDialog::finished);
        QSignalSpy merged(PersonManager::instance(), &PersonManager::contactAddedToPerson);
        QTest::mouseClick(o.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // The merge runs from the event loop; meanwhile the dialog shows it is busy.
        QCOMPARE(merged.count(), 0);
        QVERIFY(o.busy->isVisible());
        QVERIFY(o.busy->isAnimating());
        QVERIFY(!o.view->isEnabled());
        QCOMPARE(finished.count(), 0);

        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(storedGroups(), uri(QStringLiteral("0")) + QLatin1Char(',') + uri(QStringLiteral("2")));
        // The model follows: Zed is one person of two contacts now.
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex zed = model.indexForPersonUri(PersonManager::instance()->personUriForContact(uri(QStringLiteral("0"))));
        QVERIFY(zed.isValid());
        QCOMPARE(model.rowCount(zed), 2);
    }

    void okWithNothingTickedMergesNothing()
    {
        addPersons({QStringLiteral("Zed"), QStringLiteral("Zed")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        dialog.show();
        const Opened o = parts(dialog);
        // A ticked child does not count; only groups do.
        o.groups->item(0)->child(0)->setCheckState(Qt::Checked);
        QSignalSpy finished(&dialog, &QDialog::finished);
        QSignalSpy merged(PersonManager::instance(), &PersonManager::contactAddedToPerson);
        QTest::mouseClick(o.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        // Ok still accepts the dialog, but PersonManager must not have been asked to join
        // anything.
        QCOMPARE(merged.count(), 0);
        QVERIFY(storedGroups().isEmpty());
        QCOMPARE(model.rowCount(), 2);
    }

    void cancelRejects()
    {
        addPersons({QStringLiteral("Zed"), QStringLiteral("Zed")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        dialog.show();
        // Ticked first, so that there is something Cancel must leave unmerged.
        parts(dialog).groups->item(0)->setCheckState(Qt::Checked);
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mouseClick(parts(dialog).buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        // A merge would run from the event loop, so pending events are handled before checking
        // that nothing was stored.
        QCoreApplication::processEvents();
        QVERIFY(storedGroups().isEmpty());
    }

    void selectionAndDoubleClickExtendRows()
    {
        addPersons({QStringLiteral("Zed"), QStringLiteral("Amy"), QStringLiteral("Zed"), QStringLiteral("Amy")});
        PersonsModel model;
        MergeDialog dialog;
        QVERIFY(searched(dialog, model));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const Opened o = parts(dialog);
        auto *delegate = qobject_cast<MergeDelegate *>(o.view->itemDelegate());
        const QModelIndex amy = o.groups->index(0, 0);
        const QModelIndex zed = o.groups->index(1, 0);

        o.view->selectionModel()->select(amy, QItemSelectionModel::ClearAndSelect);
        QVERIFY(delegate->isExtended(amy));
        // With the default rule the panel is a plain label: the group's name, then the reason of
        // its match.
        QCOMPARE(qobject_cast<QLabel *>(delegate->extender(amy))->text(), QStringLiteral("Amy: Name<p/>"));
        // ClearAndSelect drops Amy from the selection, which has to close her panel as Zed's
        // opens.
        o.view->selectionModel()->select(zed, QItemSelectionModel::ClearAndSelect);
        QVERIFY(!delegate->isExtended(amy));
        QVERIFY(delegate->isExtended(zed));

        // The panel sits inside the row, under its own part.
        QCOMPARE(o.view->visualRect(zed).height(), 35 + delegate->extender(zed)->height());
        QVERIFY(o.view->visualRect(zed).contains(delegate->extender(zed)->geometry()));

        // A double click toggles, whatever the selection.
        const QPoint centre = o.view->visualRect(zed).topLeft() + QPoint(o.view->visualRect(zed).width() / 2, 10);
        // A first click on the selected row changes nothing (and lets the
        // test's double click count as one).
        QTest::mouseClick(o.view->viewport(), Qt::LeftButton, {}, centre);
        QVERIFY(delegate->isExtended(zed));
        QTest::mouseDClick(o.view->viewport(), Qt::LeftButton, {}, centre);
        QVERIFY(!delegate->isExtended(zed));
        // Closed again, the row must shrink to the height of Amy's, which is not extended. The
        // view may lay out its rows later, hence the retry.
        QTRY_COMPARE(o.view->visualRect(zed).height(), o.view->visualRect(amy).height());
        QTest::mouseDClick(o.view->viewport(), Qt::LeftButton, {}, centre);
        QVERIFY(delegate->isExtended(zed));
        // The panel sits inside the row, under its own part.
        QTRY_VERIFY(o.view->visualRect(zed).contains(delegate->extender(zed)->geometry()));
    }
};

// These tests show real widgets, so they need the full QApplication that QTEST_MAIN creates here.
QTEST_MAIN(MergeDialogTest)
#include "tst_mergedialog.moc"
