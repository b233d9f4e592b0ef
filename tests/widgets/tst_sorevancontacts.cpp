// sorevan-contacts driven as a user would: search, choose, merge, split,
// delete and import, over the real vCard source in a temporary data location.

#include "testsupport.h"

#include <contactswindow.h>
#include <personssearchmodel.h>

#include <mergedelegate.h>
#include <mergedialog.h>
#include <persondetailsview.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QAction>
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
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>

using namespace Sorevan;

namespace
{
QByteArray card(const QString &name, const QString &email, const QString &phone = QString())
{
    QByteArray data = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEMAIL:" + email.toUtf8() + "\r\n";
    if (!phone.isEmpty()) {
        data += "TEL:" + phone.toUtf8() + "\r\n";
    }
    return data + "END:VCARD\r\n";
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QStringList shownNames(const QAbstractItemModel *model)
{
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r) {
        names << model->index(r, 0).data().toString();
    }
    return names;
}

QModelIndex rowNamed(const QAbstractItemModel *model, const QString &name)
{
    return model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).value(0);
}

/// Stored persons as "contact,contact|...", each group and the list sorted.
QString storedGroups()
{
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

class SorevanContactsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;
    QString m_cards;
    std::unique_ptr<ContactsWindow> m_window;

    QString cardPath(const QString &file) const { return m_cards + QLatin1Char('/') + file; }
    QString uriOf(const QString &file) const { return QStringLiteral("vcard:/") + cardPath(file); }
    QAbstractItemModel *shown() const { return m_window->personsView()->model(); }
    void search(const QString &text)
    {
        m_window->searchField()->clear();
        QTest::keyClicks(m_window->searchField(), text);
    }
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
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        m_cards = m_data.filePath(QStringLiteral("sorevanvcard"));
        QVERIFY(QDir().mkpath(m_cards));
        QVERIFY(
            write(cardPath(QStringLiteral("ada1.vcf")), card(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@analytical.example"))));
        QVERIFY(write(cardPath(QStringLiteral("ada2.vcf")), card(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@other.example"))));
        QVERIFY(write(cardPath(QStringLiteral("alan.vcf")),
                      card(QStringLiteral("Alan Turing"), QStringLiteral("alan@bletchley.example"), QStringLiteral("+44 1908 640404"))));
        QVERIFY(write(cardPath(QStringLiteral("grace.vcf")), card(QStringLiteral("Grace Hopper"), QStringLiteral("grace@navy.example"))));

        m_window = std::make_unique<ContactsWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(!m_window->isLoaded());
        m_window->startLoading();
        QTRY_VERIFY(m_window->isLoaded());
        QCOMPARE(shownNames(shown()),
                 (QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing"),
                               QStringLiteral("Grace Hopper")}));
    }

    void cleanupTestCase() { m_window.reset(); }

    void sortsAsTheProxyModelDoes_data()
    {
        QTest::addColumn<QVariantList>("names");
        QTest::newRow("letter case") << QVariantList {QStringLiteral("bob"),   QStringLiteral("Bob"), QStringLiteral("alice"),
                                                      QStringLiteral("Alice"), QStringLiteral("BOB"), QStringLiteral("carl")};
        QTest::newRow("accents and other scripts")
            << QVariantList {QStringLiteral("Émile"), QStringLiteral("Emil"), QStringLiteral("Ærø"),     QStringLiteral("Zoë"),
                             QStringLiteral("Åsa"),   QStringLiteral("Ōta"),  QStringLiteral("Дмитрий"), QStringLiteral("eve")};
        QTest::newRow("digits and signs") << QVariantList {QStringLiteral("Person 10"), QStringLiteral("Person 9"),
                                                           QStringLiteral("+49 30"), QStringLiteral("(none)"), QStringLiteral("person 09")};
        QTest::newRow("equal names keep their order")
            << QVariantList {QStringLiteral("Ada"), QStringLiteral("Ada"), QStringLiteral("ada"), QStringLiteral("Ada")};
        QTest::newRow("no name and not text") << QVariantList {QStringLiteral("Grace"), QVariant(), QString(), 42,
                                                               QStringLiteral("Alan"),  QVariant(), 7};
    }

    void sortsAsTheProxyModelDoes()
    {
        // The address book's list compares names without asking the source
        // at every comparison; the order must stay the proxy model's own.
        QFETCH(QVariantList, names);
        QStandardItemModel source;
        for (int i = 0; i < names.size(); ++i) {
            auto *item = new QStandardItem;
            item->setData(names.at(i), Qt::DisplayRole);
            item->setData(i, Qt::UserRole);
            source.appendRow(item);
        }
        QSortFilterProxyModel expected;
        expected.setSortCaseSensitivity(Qt::CaseInsensitive);
        expected.setSortLocaleAware(true);
        expected.setSourceModel(&source);
        expected.sort(0);
        PersonsSearchModel search;
        search.setSourceModel(&source);
        search.sort(0);
        const auto order = [](const QAbstractItemModel *model) {
            QList<int> rows;
            for (int r = 0; r < model->rowCount(); ++r) {
                rows << model->index(r, 0).data(Qt::UserRole).toInt();
            }
            return rows;
        };
        QCOMPARE(order(&search), order(&expected));
        // Filtered away and back: the rows that return are sorted in alike.
        search.setSearchText(QStringLiteral("no such person"));
        QCOMPARE(search.rowCount(), 0);
        search.setSearchText(QString());
        QCOMPARE(order(&search), order(&expected));
    }

    void searchAsYouType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name, any case") << QStringLiteral("grace") << QStringList {QStringLiteral("Grace Hopper")};
        QTest::newRow("e-mail address") << QStringLiteral("bletchley") << QStringList {QStringLiteral("Alan Turing")};
        QTest::newRow("phone digits") << QStringLiteral("1908640") << QStringList {QStringLiteral("Alan Turing")};
        QTest::newRow("phone as written") << QStringLiteral("1908 6404") << QStringList {QStringLiteral("Alan Turing")};
        QTest::newRow("several") << QStringLiteral("ada") << QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace")};
        QTest::newRow("nobody") << QStringLiteral("zzz") << QStringList();
    }

    void searchAsYouType()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        search(text);
        QTRY_COMPARE(shownNames(shown()), names);
        m_window->searchField()->clear();
        QTRY_COMPARE(shown()->rowCount(), 4);
    }

    void choosingShowsDetails()
    {
        choose(QStringLiteral("Grace Hopper"));
        QCOMPARE(m_window->shownPersonUri(), uriOf(QStringLiteral("grace.vcf")));
        auto *name = m_window->detailsView()->findChild<QLabel *>(QStringLiteral("nameLabel"));
        QCOMPARE(name->text(), QStringLiteral("Grace Hopper"));
        QVERIFY(!m_window->splitAction()->isEnabled());
        QVERIFY(m_window->deleteAction()->isEnabled());
    }

    void mergeDuplicates()
    {
        QVERIFY(m_window->mergeAction()->isEnabled());
        m_window->mergeAction()->trigger();
        QPointer<MergeDialog> dialog = m_window->findChild<MergeDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        auto *list = dialog->findChild<QListView *>();
        QTRY_VERIFY(qobject_cast<MergeDelegate *>(list->itemDelegate()));
        auto *groups = qobject_cast<QStandardItemModel *>(list->model());
        QCOMPARE(groups->rowCount(), 1);
        QCOMPARE(groups->item(0)->text(), QStringLiteral("Ada Lovelace"));
        groups->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());

        QCOMPARE(storedGroups(), uriOf(QStringLiteral("ada1.vcf")) + QLatin1Char(',') + uriOf(QStringLiteral("ada2.vcf")));
        QTRY_COMPARE(shownNames(shown()),
                     (QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing"), QStringLiteral("Grace Hopper")}));
        QCOMPARE(shown()->rowCount(rowNamed(shown(), QStringLiteral("Ada Lovelace"))), 2);
        // Still found by either address.
        search(QStringLiteral("other.example"));
        QTRY_COMPARE(shownNames(shown()), QStringList {QStringLiteral("Ada Lovelace")});
        m_window->searchField()->clear();
        QTRY_COMPARE(shown()->rowCount(), 3);
    }

    void splitPerson()
    {
        choose(QStringLiteral("Ada Lovelace"));
        QVERIFY(m_window->shownPersonUri().startsWith(QLatin1String("sorevan://")));
        // A person of two contacts: no single contact to delete.
        QVERIFY(!m_window->deleteAction()->isEnabled());
        QVERIFY(m_window->splitAction()->isEnabled());
        m_window->splitAction()->trigger();
        QVERIFY(storedGroups().isEmpty());
        QTRY_COMPARE(shown()->rowCount(), 4);
        QCOMPARE(QFileInfo::exists(cardPath(QStringLiteral("ada1.vcf"))), true);
        QCOMPARE(QFileInfo::exists(cardPath(QStringLiteral("ada2.vcf"))), true);
    }

    void deleteContact_data()
    {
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
        QVERIFY(!QFileInfo::exists(cardPath(QStringLiteral("alan.vcf"))));
        // The directory watch reports the removal; the list follows.
        QTRY_VERIFY(!rowNamed(shown(), QStringLiteral("Alan Turing")).isValid());
        QCOMPARE(shown()->rowCount(), 3);
    }

    void followsNewFiles()
    {
        QVERIFY(write(cardPath(QStringLiteral("hedy.vcf")), card(QStringLiteral("Hedy Lamarr"), QStringLiteral("hedy@spread.example"))));
        QTRY_VERIFY(rowNamed(shown(), QStringLiteral("Hedy Lamarr")).isValid());
        // Sorted in among the others.
        QCOMPARE(shownNames(shown()).indexOf(QStringLiteral("Hedy Lamarr")), 3);
    }

    void importFiles()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString several = outside.filePath(QStringLiteral("export.vcf"));
        QVERIFY(write(several,
                      card(QStringLiteral("Joan Clarke"), QStringLiteral("joan@hut8.example"))
                          + card(QStringLiteral("Claude Shannon"), QStringLiteral("shannon@info.example"))));
        const QString empty = outside.filePath(QStringLiteral("empty.vcf"));
        QVERIFY(write(empty, QByteArray()));
        const QString fifo = outside.filePath(QStringLiteral("fifo.vcf"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        const int before = shown()->rowCount();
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
        QVERIFY(details.contains(empty + QStringLiteral(": holds no vCard")));
        QVERIFY(details.contains(fifo + QStringLiteral(": not a regular file")));
        QVERIFY(details.contains(QStringLiteral("missing.vcf: not a regular file")));
        QVERIFY(!details.contains(several));
        report->close();
    }
};

QTEST_MAIN(SorevanContactsTest)
#include "tst_sorevancontacts.moc"
