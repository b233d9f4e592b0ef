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
    // The C locale states no preference, and Qt collates it by code point
    // ("Zoe" before "ada" and "Çağla"); the Unicode default order, which
    // English uses, is what such a user expects instead.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    QCollator collator {locale};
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
