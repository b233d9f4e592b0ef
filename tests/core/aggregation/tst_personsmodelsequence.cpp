// A long random sequence of add, remove, merge and unmerge reports, checked
// report by report against a plain-list rendering of the same reactions: the
// row signals, the rows, their children and the row found for every person
// URI. The model keeps a few hundred rows while thousands come and go, so its
// row bookkeeping piles up removed rows and rebuilds itself along the way.
// (The item model tester walks the whole model on every row signal, which is
// why the model stays small.) Along the way, persistent indexes and a tree
// view's selection and current index on contact rows must keep pointing at
// their contacts until those leave their person.

#include "modelfixture.h"

#include <allcontactsmonitor.h>
#include <personsmodel.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QTreeView>

#include <memory>

using namespace Sorevan;
using ModelFixture::childNames;
using ModelFixture::personUris;

namespace
{
QString nameOf(const QString &contactUri)
{
    return contactUri.mid(contactUri.indexOf(QLatin1String(":/")) + 2);
}

/**
 * The persons model's reactions, on a plain list searched linearly: rows
 * appended at the end, a row gone when its last contact goes. Each reaction
 * appends the row signals it expects, in the recorder's notation.
 */
class ReferenceModel
{
public:
    struct Row
    {
        QString personUri;
        QStringList contacts;
    };

    QList<Row> rows;
    QHash<QString, QString> personForContact;
    QStringList expected;

    int rowOf(const QString &personUri) const
    {
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row).personUri == personUri) {
                return row;
            }
        }
        return -1;
    }

    QString personUriOf(const QString &contactUri) const { return personForContact.value(contactUri, contactUri); }

    void contactAdded(const QString &contactUri) { addToPerson(personUriOf(contactUri), contactUri); }

    void contactRemoved(const QString &contactUri) { takeContact(personUriOf(contactUri), contactUri); }

    void contactAddedToPerson(const QString &contactUri, const QString &newPersonUri)
    {
        const QString old = personUriOf(contactUri);
        personForContact.insert(contactUri, newPersonUri);
        if (takeContact(old, contactUri)) {
            addToPerson(newPersonUri, contactUri);
        }
    }

    void contactRemovedFromPerson(const QString &contactUri)
    {
        const QString person = personUriOf(contactUri);
        personForContact.remove(contactUri);
        if (takeContact(person, contactUri)) {
            addToPerson(contactUri, contactUri);
        }
    }

private:
    static QString event(const char *kind, int parent, int row)
    {
        const QString where = parent < 0 ? QStringLiteral("root") : QString::number(parent);
        return QStringLiteral("%1 %2:[%3,%3]").arg(QLatin1String(kind), where).arg(row);
    }

    void addToPerson(const QString &personUri, const QString &contactUri)
    {
        const int row = rowOf(personUri);
        if (row < 0) {
            expected << event("insert", -1, int(rows.size()));
            rows.append({personUri, {contactUri}});
            return;
        }
        expected << event("insert", row, int(rows.at(row).contacts.size()));
        rows[row].contacts.append(contactUri);
        expected << event("change", -1, row);
    }

    // False when no row holds the contact.
    bool takeContact(const QString &personUri, const QString &contactUri)
    {
        const int row = rowOf(personUri);
        const int position = row < 0 ? -1 : int(rows.at(row).contacts.indexOf(contactUri));
        if (position < 0) {
            return false;
        }
        expected << event("remove", row, position);
        rows[row].contacts.removeAt(position);
        if (rows.at(row).contacts.isEmpty()) {
            expected << event("remove", -1, row);
            rows.removeAt(row);
        } else {
            expected << event("change", -1, row);
        }
        return true;
    }
};
}

/**
 * Contact rows that a test holds on to, by persistent index and by a tree
 * view's selection and current index, with the contact and the person each
 * one showed when it was taken.
 */
class HeldContactRows
{
public:
    struct Held
    {
        QPersistentModelIndex index;
        QString personUri;
        QString contactUri;
        bool selected = false;
    };

    HeldContactRows(PersonsModel *model, QTreeView *view)
        : model(model)
        , view(view)
    {
    }

    void hold(const ReferenceModel &reference, int row, int child, bool select)
    {
        const ReferenceModel::Row &person = reference.rows.at(row);
        const QModelIndex index = model->index(child, 0, model->index(row, 0));
        held.append({index, person.personUri, person.contacts.at(child), select});
        if (select) {
            view->selectionModel()->select(index, QItemSelectionModel::Select);
        }
        if (!current.index.isValid()) {
            current = held.last();
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }

    // Every held row whose contact is still with its person points at it;
    // the others are gone, and so are they from the selection.
    void check(const ReferenceModel &reference)
    {
        QStringList expectedSelection;
        for (qsizetype i = 0; i < held.size(); ++i) {
            const Held &h = held.at(i);
            const int row = reference.rowOf(h.personUri);
            const int child = row < 0 ? -1 : int(reference.rows.at(row).contacts.indexOf(h.contactUri));
            if (child < 0) {
                QVERIFY2(!h.index.isValid(),
                         qPrintable(QStringLiteral("a row of %1 that left %2 is still held").arg(h.contactUri, h.personUri)));
                held.removeAt(i--);
                continue;
            }
            QVERIFY2(h.index.isValid(), qPrintable(h.contactUri));
            QCOMPARE(h.index.row(), child);
            QCOMPARE(h.index.parent().row(), row);
            QCOMPARE(h.index.data(Qt::DisplayRole).toString(), nameOf(h.contactUri));
            QCOMPARE(h.index.data(PersonsModel::PersonUriRole).toString(), h.personUri);
            if (h.selected) {
                expectedSelection << h.personUri + QLatin1Char(' ') + nameOf(h.contactUri);
            }
        }
        QStringList selection;
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        for (const QModelIndex &index : selected) {
            selection << index.data(PersonsModel::PersonUriRole).toString() + QLatin1Char(' ') + index.data(Qt::DisplayRole).toString();
        }
        selection.sort();
        expectedSelection.sort();
        // A contact row may be held (and selected) twice.
        expectedSelection.removeDuplicates();
        QCOMPARE(selection, expectedSelection);

        if (current.index.isValid()) {
            const int row = reference.rowOf(current.personUri);
            if (row >= 0 && reference.rows.at(row).contacts.contains(current.contactUri)) {
                QCOMPARE(view->currentIndex(), QModelIndex(current.index));
                QCOMPARE(view->currentIndex().data(Qt::DisplayRole).toString(), nameOf(current.contactUri));
            }
        }
        if (!current.index.isValid()) {
            current = Held();
        }
    }

    PersonsModel *const model;
    QTreeView *const view;
    QList<Held> held;
    Held current;
};

class PersonsModelSequenceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QObject *m_sources[2] = {nullptr, nullptr};

    QObject *sourceOf(const QString &contactUri) const
    {
        return contactUri.startsWith(QLatin1String("memory2:")) ? m_sources[1] : m_sources[0];
    }

    // Rows, children and the row of every person URI, all at once.
    static void compareAll(const PersonsModel &model, const ReferenceModel &reference)
    {
        QCOMPARE(model.rowCount(), int(reference.rows.size()));
        QStringList uris;
        for (const ReferenceModel::Row &row : reference.rows) {
            uris << row.personUri;
        }
        QCOMPARE(personUris(model), uris);
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList names;
            for (const QString &contact : reference.rows.at(row).contacts) {
                names << nameOf(contact);
            }
            QCOMPARE(childNames(model, row), names);
            QCOMPARE(model.indexForPersonUri(uris.at(row)), model.index(row, 0));
            const QModelIndex lastChild = model.index(int(names.size()) - 1, 0, model.index(row, 0));
            QCOMPARE(lastChild.data(PersonsModel::PersonUriRole).toString(), uris.at(row));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ModelFixture::openDatabase(m_dir));
        TestSupport::useTestPlugins();
        m_sources[0] = PersonPluginManager::dataSource(QStringLiteral("memory"));
        m_sources[1] = PersonPluginManager::dataSource(QStringLiteral("memory2"));
        QVERIFY(m_sources[0]);
        QVERIFY(m_sources[1]);
    }

    void cleanup()
    {
        for (QObject *source : m_sources) {
            TestSupport::clearContacts(source);
        }
        ModelFixture::clearDatabase();
    }

    void randomReports_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 7") << 7u;
    }

    void randomReports()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const int initial = 300;
        TestSupport::addContacts(m_sources[0], initial / 2, QStringLiteral("a"));
        TestSupport::addContacts(m_sources[1], initial / 2, QStringLiteral("b"));

        PersonsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ModelFixture::SignalRecorder recorder(&model);
        QTreeView view;
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        view.show();
        HeldContactRows heldRows(&model, &view);

        // With no stored person the rows are the contacts in URI order.
        ReferenceModel reference;
        QStringList loaded;
        for (QObject *source : m_sources) {
            loaded += static_cast<BasePersonsDataSource *>(source)->allContactsMonitor()->contacts().keys();
        }
        std::sort(loaded.begin(), loaded.end());
        for (const QString &uri : std::as_const(loaded)) {
            reference.rows.append({uri, {uri}});
        }
        compareAll(model, reference);
        QVERIFY(!QTest::currentTestFailed());

        // Connected after the model, so the model has reacted when the reference does.
        for (QObject *source : m_sources) {
            const QSharedPointer<AllContactsMonitor> monitor = static_cast<BasePersonsDataSource *>(source)->allContactsMonitor();
            connect(monitor.data(), &AllContactsMonitor::contactAdded, &model, [&reference](const QString &uri) {
                reference.contactAdded(uri);
            });
            connect(monitor.data(), &AllContactsMonitor::contactRemoved, &model, [&reference](const QString &uri) {
                reference.contactRemoved(uri);
            });
        }
        PersonManager *const manager = PersonManager::instance();
        connect(manager, &PersonManager::contactAddedToPerson, &model, [&reference](const QString &uri, const QString &person) {
            reference.contactAddedToPerson(uri, person);
        });
        connect(manager, &PersonManager::contactRemovedFromPerson, &model, [&reference](const QString &uri) {
            reference.contactRemovedFromPerson(uri);
        });

        QStringList removed;
        int added = 0;
        const auto randomRow = [&]() -> const ReferenceModel::Row & {
            return reference.rows.at(random.bounded(int(reference.rows.size())));
        };
        const auto randomContact = [&]() {
            const QStringList &contacts = randomRow().contacts;
            return contacts.at(random.bounded(int(contacts.size())));
        };

        // Steps and percentages of merge, unmerge, remove (the rest adds):
        // first mostly merges, then rows come and go at about the same rate,
        // then mostly removals down to a few rows.
        const int phases[][4] = {{200, 40, 15, 20}, {2000, 25, 10, 30}, {200, 10, 5, 70}};
        int step = 0;
        for (const auto &phase : phases) {
            for (int n = 0; n < phase[0]; ++n, ++step) {
                const int dice = int(random.bounded(100));
                QString what;
                if (reference.rows.size() < 2 || dice >= phase[1] + phase[2] + phase[3]) {
                    QString uri;
                    if (!removed.isEmpty() && random.bounded(3) == 0) {
                        // A removed contact comes back, to its stored person if it has one.
                        uri = removed.takeAt(random.bounded(int(removed.size())));
                    } else {
                        const int source = int(random.bounded(2));
                        uri = QStringLiteral("%1:/n%2%3")
                                  .arg(source ? QStringLiteral("memory2") : QStringLiteral("memory"))
                                  .arg(source)
                                  .arg(added++);
                    }
                    what = QStringLiteral("add ") + uri;
                    TestSupport::addContact(sourceOf(uri), uri, TestSupport::named(nameOf(uri)));
                } else if (dice < phase[1]) {
                    // Two or three persons, by person URI or by one of their contacts;
                    // now and then a contact that no source holds.
                    QStringList ids;
                    const int count = 2 + int(random.bounded(2));
                    for (int i = 0; i < count; ++i) {
                        ids << (random.bounded(2) ? randomRow().personUri : randomContact());
                    }
                    if (random.bounded(10) == 0) {
                        ids << QStringLiteral("memory:/ghost%1").arg(step);
                    }
                    ids.removeDuplicates();
                    what = QStringLiteral("merge ") + ids.join(QLatin1Char(' '));
                    manager->mergeContacts(ids);
                } else if (dice < phase[1] + phase[2]) {
                    // A contact split off a stored person, or the whole person dissolved.
                    QString id;
                    for (int tries = 0; tries < 20 && id.isEmpty(); ++tries) {
                        const ReferenceModel::Row &row = randomRow();
                        if (row.personUri.startsWith(QLatin1String("sorevan://"))) {
                            id = random.bounded(3) == 0 ? row.personUri : row.contacts.at(random.bounded(int(row.contacts.size())));
                        }
                    }
                    if (id.isEmpty()) {
                        continue;
                    }
                    what = QStringLiteral("unmerge ") + id;
                    manager->unmergeContact(id);
                } else {
                    const QString uri = randomContact();
                    what = QStringLiteral("remove ") + uri;
                    TestSupport::removeContact(sourceOf(uri), uri);
                    removed << uri;
                }

                const QStringList events = recorder.take();
                const QStringList expected = std::exchange(reference.expected, {});
                if (events != expected) {
                    qWarning() << "step" << step << what;
                }
                QCOMPARE(events, expected);
                QCOMPARE(model.rowCount(), int(reference.rows.size()));

                // Now and then a contact row is held on to, mostly of persons
                // with several contacts, where a merge leaves it in place.
                if (step % 5 == 0 && heldRows.held.size() < 40 && !reference.rows.isEmpty()) {
                    int row = int(random.bounded(int(reference.rows.size())));
                    for (int tries = 0; tries < 5 && reference.rows.at(row).contacts.size() < 2; ++tries) {
                        row = int(random.bounded(int(reference.rows.size())));
                    }
                    const int child = int(random.bounded(int(reference.rows.at(row).contacts.size())));
                    heldRows.hold(reference, row, child, random.bounded(2) == 0);
                }
                heldRows.check(reference);
                QVERIFY2(!QTest::currentTestFailed(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(what)));
                if (step % 50 == 0) {
                    // The view lays out its rows as it would when painting.
                    QCoreApplication::processEvents();
                }
                if (step % 97 == 0) {
                    compareAll(model, reference);
                    QVERIFY2(!QTest::currentTestFailed(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(what)));
                }
            }
            compareAll(model, reference);
            QVERIFY(!QTest::currentTestFailed());
        }
    }
};

QTEST_MAIN(PersonsModelSequenceTest)

#include "tst_personsmodelsequence.moc"
