#include <personsmodel.h>

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // The model loads the data-source plugins and fills itself; it reports
    // when every source has finished its first load.
    Sorevan::PersonsModel model;
    QObject::connect(&model, &Sorevan::PersonsModel::modelInitialized, &app, [&model](bool success) {
        QTextStream out(stdout);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex person = model.index(row, 0);
            out << person.data(Sorevan::PersonsModel::FormattedNameRole).toString() << '\t'
                << person.data(Sorevan::PersonsModel::PersonUriRole).toString() << '\n';
        }
        out.flush();
        QCoreApplication::exit(success ? 0 : 1);
    });
    return app.exec();
}
