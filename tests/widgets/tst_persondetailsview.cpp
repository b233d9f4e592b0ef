/*
 * Checks how PersonDetailsView, and the dialog around it, present one person: header labels,
 * avatar and a form with a row per shown field. A test adds a contact to the fixture's memory
 * source, builds a PersonData for its uri and passes it to setPerson(); rows() and header() then
 * give access to what the widgets show. A later changeContact() reaches the view through the
 * PersonData and makes it replace its whole field area, so widgets taken from an earlier area must
 * not be used afterwards. init() resets the shared fixture before each test, which lets them reuse
 * the uri "a".
 */
#include "widgetsfixture.h"

#include <persondata.h>
#include <persondetailsdialog.h>
#include <persondetailsview.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

using namespace Sorevan;
using TestSupport::addContact;
using TestSupport::changeContact;
using WidgetsFixture::memory;
using WidgetsFixture::uri;

namespace
{
struct Row
{
    QString label;
    QStringList texts;
    QWidget *widget = nullptr;
};

// Found by position, as the second item of the view's layout, so a new item in front of it would
// break every test that reads rows. Ask again after a change, because the area is replaced.
QWidget *fieldArea(PersonDetailsView *view)
{
    return view->layout()->itemAt(1)->widget();
}

/// The rows of the field form: the label and the texts its widget shows.
QList<Row> rows(PersonDetailsView *view)
{
    QList<Row> result;
    // Before a person is set, and after setPerson(nullptr), the area has no form or a form without
    // rows; both give an empty list.
    auto *form = qobject_cast<QFormLayout *>(fieldArea(view)->layout());
    if (!form) {
        return result;
    }
    for (int r = 0; r < form->rowCount(); ++r) {
        Row row;
        // Every row is expected to have a QLabel in the label column and a widget in the field
        // column; a row spanning both would not fit here.
        row.label = qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::LabelRole)->widget())->text();
        row.widget = form->itemAt(r, QFormLayout::FieldRole)->widget();
        // A field is either a single label or a container with one label per value, so two e-mail
        // addresses give one row with two texts. Only direct children are read; labels nested
        // deeper are not taken for values.
        if (auto *label = qobject_cast<QLabel *>(row.widget)) {
            row.texts << label->text();
        } else {
            const auto labels = row.widget->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
            for (QLabel *label : labels) {
                row.texts << label->text();
            }
        }
        result << row;
    }
    return result;
}

QStringList labelsOf(const QList<Row> &rows)
{
    QStringList labels;
    for (const Row &row : rows) {
        labels << row.label;
    }
    return labels;
}

QLabel *header(PersonDetailsView *view, const char *name)
{
    return view->findChild<QLabel *>(QLatin1String(name));
}

QImage image(const QSize &size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
}

class PersonDetailsViewTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(WidgetsFixture::setUp(m_dir));
        QVERIFY(memory());
    }

    void init() { WidgetsFixture::reset(); }

    void headerForm()
    {
        PersonDetailsView view;
        auto *form = view.findChild<QWidget *>(QStringLiteral("PersonDetailsPresentation"));
        QVERIFY(form);
        QCOMPARE(form->maximumSize(), QSize(16777215, 96));
        auto *grid = form->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QVERIFY(grid);
        QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));

        struct Cell
        {
            const char *name;
            int row, column, rowSpan, columnSpan;
        };
        const Cell cells[] = {{"avatarPixmapLabel", 0, 0, 4, 1},
                              {"presencePixmapLabel", 0, 1, 1, 1},
                              {"nameLabel", 0, 2, 1, 1},
                              {"detailsLabel", 1, 2, 1, 1}};
        for (const Cell &cell : cells) {
            QLabel *label = header(&view, cell.name);
            QVERIFY2(label, cell.name);
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({cell.row, cell.column, cell.rowSpan, cell.columnSpan}));
        }
        QCOMPARE(header(&view, "avatarPixmapLabel")->maximumSize(), QSize(96, 96));
        QCOMPARE(header(&view, "avatarPixmapLabel")->text(), QStringLiteral("Avatar"));
        QCOMPARE(header(&view, "presencePixmapLabel")->maximumSize(), QSize(64, 64));
        QVERIFY(header(&view, "nameLabel")->text().isEmpty());
        // Before a person is set the field area is empty.
        QVERIFY(rows(&view).isEmpty());
    }

    void rowsForEmails_data()
    {
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<QStringList>>("texts");

        QVariantMap none {{QStringLiteral("name"), QStringLiteral("Nobody")}};
        QTest::newRow("no address") << none << QStringList {QStringLiteral("name:")} << QList<QStringList> {{QStringLiteral("Nobody")}};

        QVariantMap one = none;
        // Each case copies the base map and replaces the name. QVariantMap has value semantics, so
        // the base keeps "Nobody", which the phone case relies on.
        one.insert(QStringLiteral("name"), QStringLiteral("Una"));
        // A list of one address converts to plain text, so the address appears twice: in a generic
        // row labelled with its property key and in the E-mail row.
        one.insert(QStringLiteral("all-email"), QStringList {QStringLiteral("una@example.org")});
        QTest::newRow("one address") << one
                                     << QStringList {QStringLiteral("name:"), QStringLiteral("all-email:"), QStringLiteral("E-mail:")}
                                     << QList<QStringList> {{QStringLiteral("Una")},
                                                            {QStringLiteral("una@example.org")},
                                                            {QStringLiteral("una@example.org")}};

        QVariantMap two = none;
        two.insert(QStringLiteral("name"), QStringLiteral("Duo"));
        two.insert(QStringLiteral("all-email"), QStringList {QStringLiteral("first@example.org"), QStringLiteral("second@example.org")});
        // A list of two converts to no text, so there is no "all-email" row.
        QTest::newRow("two addresses") << two << QStringList {QStringLiteral("name:"), QStringLiteral("E-mail:")}
                                       << QList<QStringList> {{QStringLiteral("Duo")},
                                                              {QStringLiteral("first@example.org"), QStringLiteral("second@example.org")}};

        QVariantMap phone = none;
        // Generic rows are labelled with the property key. "Phone:" is a field plugin's own label
        // for phoneNumber, which gets no generic row beside it.
        phone.insert(QStringLiteral("phoneNumber"), QStringLiteral("+44 20 7946 0001"));
        QTest::newRow("plugin field") << phone << QStringList {QStringLiteral("name:"), QStringLiteral("Phone:")}
                                      << QList<QStringList> {{QStringLiteral("Nobody")}, {QStringLiteral("+44 20 7946 0001")}};
    }

    void rowsForEmails()
    {
        QFETCH(QVariantMap, properties);
        QFETCH(QStringList, labels);
        QFETCH(QList<QStringList>, texts);

        addContact(memory(), uri(QStringLiteral("a")), properties);
        PersonData person(uri(QStringLiteral("a")));
        PersonDetailsView view;
        view.setPerson(&person);

        const QList<Row> shown = rows(&view);
        // Checked before the loop because QCOMPARE leaves the function on a mismatch; texts.at(i)
        // is then in range, as each data row gives one text list per label.
        QCOMPARE(labelsOf(shown), labels);
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown.at(i).texts, texts.at(i));
        }
        QCOMPARE(header(&view, "nameLabel")->text(), properties.value(QStringLiteral("name")).toString());
        // No presence known: the theme's offline icon, asked for at 32 x 32
        // (a theme without that size gives its nearest smaller one).
        QCOMPARE(person.presenceIconName(), QStringLiteral("user-offline"));
        if (QIcon::hasThemeIcon(QStringLiteral("user-offline"))) {
            const QPixmap presence = header(&view, "presencePixmapLabel")->pixmap();
            QVERIFY(!presence.isNull());
            QVERIFY(presence.width() <= 32 && presence.height() <= 32);
        }
    }

    void fieldWidgetsAreBoldLabelsAreNot()
    {
        addContact(memory(), uri(QStringLiteral("a")),
                   {{QStringLiteral("name"), QStringLiteral("Bold")},
                    {QStringLiteral("all-email"), QStringList {QStringLiteral("a@example.org"), QStringLiteral("b@x.org")}}});
        PersonData person(uri(QStringLiteral("a")));
        PersonDetailsView view;
        view.setPerson(&person);
        const QList<Row> shown = rows(&view);
        // Two rows, name and E-mail: with two addresses there is no all-email row, and the E-mail
        // field is a container whose child labels can be checked for their font.
        QCOMPARE(shown.size(), 2);
        auto *form = qobject_cast<QFormLayout *>(fieldArea(&view)->layout());
        QCOMPARE(form->spacing(), 4);
        for (int r = 0; r < shown.size(); ++r) {
            QCOMPARE(shown.at(r).widget->font().weight(), QFont::Bold);
            QVERIFY(form->itemAt(r, QFormLayout::LabelRole)->widget()->font().weight() != QFont::Bold);
            // The addresses of the e-mail row inherit the weight.
            for (QLabel *label : shown.at(r).widget->findChildren<QLabel *>()) {
                QCOMPARE(label->font().weight(), QFont::Bold);
            }
        }
    }

    void rebuildsDoNotAccumulate()
    {
        QVariantMap properties {{QStringLiteral("name"), QStringLiteral("Changing")},
                                {QStringLiteral("all-email"), QStringList {QStringLiteral("c@example.org")}}};
        addContact(memory(), uri(QStringLiteral("a")), properties);
        PersonData person(uri(QStringLiteral("a")));
        PersonDetailsView view;
        view.setPerson(&person);
        const int rowCount = rows(&view).size();
        // The rows are name, all-email and E-mail, since the list holds one address.
        QCOMPARE(rowCount, 3);
        QPointer<QWidget> firstArea = fieldArea(&view);

        for (int i = 0; i < 5; ++i) {
            properties.insert(QStringLiteral("name"), QStringLiteral("Changing %1").arg(i));
            changeContact(memory(), uri(QStringLiteral("a")), properties);
        }
        // No event loop turn is needed: the form has already been rebuilt when changeContact()
        // returns.
        QCOMPARE(rows(&view).size(), rowCount);
        QCOMPARE(header(&view, "nameLabel")->text(), QStringLiteral("Changing 4"));
        QCOMPARE(rows(&view).first().texts, QStringList {QStringLiteral("Changing 4")});
        // The replaced field areas go away; one is left, inside the layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The old areas are deleted through deferred delete events; without the flush above they
        // could still be children of the view and be counted below.
        QVERIFY(firstArea.isNull());
        const auto forms = view.findChildren<QFormLayout *>();
        QCOMPARE(forms.size(), 1);
        // With three rows this is 4 + 2 * 3 = 10. The search goes through all descendants, so a
        // label left over from any of the five rebuilds would raise the number.
        QCOMPARE(view.findChildren<QLabel *>().size(),
                 // header labels + (label, widget) per row
                 4 + 2 * rowCount);
    }

    void switchingPersonsDisconnectsTheOldOne()
    {
        addContact(memory(), uri(QStringLiteral("a")), TestSupport::named(QStringLiteral("Anna")));
        addContact(memory(), uri(QStringLiteral("b")), TestSupport::named(QStringLiteral("Bert")));
        PersonData anna(uri(QStringLiteral("a")));
        PersonData bert(uri(QStringLiteral("b")));
        PersonDetailsView view;
        view.setPerson(&anna);
        view.setPerson(&bert);
        QCOMPARE(header(&view, "nameLabel")->text(), QStringLiteral("Bert"));
        QWidget *area = fieldArea(&view);

        changeContact(memory(), uri(QStringLiteral("a")), TestSupport::named(QStringLiteral("Anna Changed")));
        // The same pointer means no rebuild took place: a change to Anna no longer reaches the
        // view once Bert is set.
        QCOMPARE(fieldArea(&view), area);
        QCOMPARE(header(&view, "nameLabel")->text(), QStringLiteral("Bert"));

        changeContact(memory(), uri(QStringLiteral("b")), TestSupport::named(QStringLiteral("Bert Changed")));
        QVERIFY(fieldArea(&view) != area);
        QCOMPARE(header(&view, "nameLabel")->text(), QStringLiteral("Bert Changed"));
    }

    void noPersonAndVanishedPerson()
    {
        addContact(memory(), uri(QStringLiteral("a")), TestSupport::named(QStringLiteral("Gone")));
        PersonDetailsView view;
        // Held by pointer so that the person can be destroyed while the view still shows it.
        auto person = std::make_unique<PersonData>(uri(QStringLiteral("a")));
        view.setPerson(person.get());
        QCOMPARE(rows(&view).size(), 1);
        // A person deleted while shown is never used again.
        person.reset();
        // The previous person no longer exists at this point, so the call may not touch it, yet it
        // has to clear the rows, the name and the avatar.
        view.setPerson(nullptr);
        QVERIFY(rows(&view).isEmpty());
        QVERIFY(header(&view, "nameLabel")->text().isEmpty());
        QVERIFY(header(&view, "avatarPixmapLabel")->pixmap().isNull());
    }

    void avatarKeepsAspectRatio_data()
    {
        QTest::addColumn<QVariant>("picture");
        QTest::addColumn<QSize>("expected");
        // The picture is scaled to fit 96 x 96 with one factor for both sides: 200 x 100 by 0.48
        // gives 96 x 48, and 30 x 120 by 0.8 gives 24 x 96.
        QTest::newRow("wide") << QVariant(image(QSize(200, 100), Qt::red)) << QSize(96, 48);
        QTest::newRow("tall") << QVariant(image(QSize(30, 120), Qt::blue)) << QSize(24, 96);
        // Small pictures are enlarged too, here by 4.8.
        QTest::newRow("small square grows") << QVariant(image(QSize(20, 20), Qt::green)) << QSize(96, 96);
        QTest::newRow("placeholder") << QVariant() << QSize(96, 96);
    }

    void avatarKeepsAspectRatio()
    {
        QFETCH(QVariant, picture);
        QFETCH(QSize, expected);
        QVariantMap properties = TestSupport::named(QStringLiteral("Pictured"));
        // An invalid QVariant stands for a contact without a picture; the property is then left
        // out, not set empty.
        if (picture.isValid()) {
            properties.insert(QStringLiteral("picture"), picture);
        }
        addContact(memory(), uri(QStringLiteral("a")), properties);
        PersonData person(uri(QStringLiteral("a")));
        PersonDetailsView view;
        view.setPerson(&person);
        view.resize(500, 400);
        view.show();
        QLabel *avatar = header(&view, "avatarPixmapLabel");
        QCOMPARE(avatar->pixmap().size(), expected);
        QVERIFY(avatar->width() <= 96 && avatar->height() <= 96);
    }

    void brokenFieldPluginIsLeftOut()
    {
        // A plugin that offers no field factory lies beside the working one.
        const QStringList paths = QCoreApplication::libraryPaths();
        // The library paths are global to the process and decide where Qt looks for plugins. They
        // are replaced before the view is built, so that it meets the plugins of these two roots.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT), QStringLiteral(BROKEN_FIELD_PLUGIN_ROOT)});
        QVariantMap properties = TestSupport::named(QStringLiteral("Phoned"));
        properties.insert(QStringLiteral("phoneNumber"), QStringLiteral("+1 555 0100"));
        addContact(memory(), uri(QStringLiteral("a")), properties);
        PersonData person(uri(QStringLiteral("a")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("wrongclassfieldplugin")));
        PersonDetailsView view;
        // Restored straight after the constructor and before any check, since a failing QCOMPARE
        // returns at once and would leave the changed paths to the tests that follow. It also
        // means the plugins have to be found while the view is being constructed.
        QCoreApplication::setLibraryPaths(paths);
        view.setPerson(&person);
        // The working plugin still gives its row; the other one adds nothing but the warning.
        QCOMPARE(labelsOf(rows(&view)), (QStringList {QStringLiteral("name:"), QStringLiteral("Phone:")}));
    }

    void dialogTitleAndOk()
    {
        addContact(memory(), uri(QStringLiteral("a")), TestSupport::named(QStringLiteral("Dialog Person")));
        PersonData person(uri(QStringLiteral("a")));
        PersonDetailsDialog dialog;
        dialog.setPerson(&person);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog Person"));
        auto *view = dialog.findChild<PersonDetailsView *>();
        QVERIFY(view);
        QCOMPARE(header(view, "nameLabel")->text(), QStringLiteral("Dialog Person"));

        // A later rename shows in the view but leaves the title.
        changeContact(memory(), uri(QStringLiteral("a")), TestSupport::named(QStringLiteral("Renamed")));
        QCOMPARE(header(view, "nameLabel")->text(), QStringLiteral("Renamed"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog Person"));

        auto *box = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(box);
        QCOMPARE(box->buttons().size(), 1);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // Counted without waiting, since Ok closes this dialog during the click.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }
};

// QTEST_MAIN creates the application object that widgets need and runs the private slots. The moc
// file has to be included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PersonDetailsViewTest)
#include "tst_persondetailsview.moc"
