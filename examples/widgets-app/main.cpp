#include <persondata.h>
#include <persondetailsview.h>
#include <personsmodel.h>
#include <personssortfilterproxymodel.h>

#include <QApplication>
#include <QListView>
#include <QSplitter>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    Sorevan::PersonsModel model; // loads the data-source plugins and follows every change
    Sorevan::PersonsSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.sort(0);

    QSplitter window;
    auto *list = new QListView(&window);
    list->setModel(&sorted);
    auto *details = new Sorevan::PersonDetailsView(&window);

    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, details, [details](const QModelIndex &current) {
        const QString uri = current.data(Sorevan::PersonsModel::PersonUriRole).toString();
        // The view shows the person and follows its changes; it does not own it.
        auto *person = new Sorevan::PersonData(uri, details);
        details->setPerson(person);
    });

    window.resize(720, 480);
    window.show();
    return app.exec();
}
