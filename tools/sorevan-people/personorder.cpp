#include "personorder.h"

#include <personsmodel.h>

#include <QCollator>
#include <QLocale>

#include <algorithm>

using Sorevan::PersonsModel;

QList<QModelIndex> sortedPersons(const PersonsModel *model)
{
    struct Row
    {
        QModelIndex index;
        QCollatorSortKey key;
        QString uri;
    };
    QCollator collator {QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const int count = model->rowCount();
    std::vector<Row> rows;
    rows.reserve(count);
    // One sort key per row: comparing keys is far cheaper than collating two strings.
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = model->index(row, 0);
        rows.push_back(Row {index, collator.sortKey(index.data(PersonsModel::FormattedNameRole).toString()),
                            index.data(PersonsModel::PersonUriRole).toString()});
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        const int byName = a.key.compare(b.key);
        return byName != 0 ? byName < 0 : a.uri < b.uri;
    });
    QList<QModelIndex> result;
    result.reserve(count);
    for (const Row &row : rows) {
        result << row.index;
    }
    return result;
}
