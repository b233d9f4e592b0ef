#include "personorder.h"

#include <personsmodel.h>

#include <QCollator>
#include <QLocale>

#include <QThread>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

using Sorevan::PersonsModel;

QList<QModelIndex> sortedPersons(const PersonsModel *model)
{
    const std::vector<PersonRow> rows = sortedPersonRows(model);
    QList<QModelIndex> result;
    result.reserve(qsizetype(rows.size()));
    for (const PersonRow &row : rows) {
        result << row.index;
    }
    return result;
}

std::vector<PersonRow> sortedPersonRows(const PersonsModel *model)
{
    struct Row
    {
        PersonRow row;
        std::optional<QCollatorSortKey> key; // made on the workers below
    };
    // The C locale states no preference, and Qt collates it by code point
    // ("Zoe" before "ada" and "Çağla"); the Unicode default order, which
    // English uses, is what such a user expects instead.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    const int count = model->rowCount();
    std::vector<Row> rows;
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = model->index(row, 0);
        rows.push_back(Row {
            PersonRow {index, index.data(PersonsModel::PersonUriRole).toString(), index.data(PersonsModel::FormattedNameRole).toString()},
            std::nullopt});
    }
    const auto before = [](const Row &a, const Row &b) {
        const int byName = a.key->compare(*b.key);
        return byName != 0 ? byName < 0 : a.row.uri < b.row.uri;
    };
    // One sort key per row, as comparing keys is far cheaper than collating
    // two strings; making the keys is most of the work, so the rows are
    // keyed and sorted in parts on the machine's cores (each with a
    // collator of its own, as one is for one thread), then merged.
    const int parts = count < 4096 ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
    std::vector<size_t> bounds;
    for (int i = 0; i <= parts; ++i) {
        bounds.push_back(size_t(count) * size_t(i) / size_t(parts));
    }
    const auto keyAndSort = [&](int part) {
        QCollator collator {locale};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        for (size_t i = bounds[part]; i < bounds[part + 1]; ++i) {
            rows[i].key = collator.sortKey(rows[i].row.name);
        }
        std::sort(rows.begin() + qsizetype(bounds[part]), rows.begin() + qsizetype(bounds[part + 1]), before);
    };
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part) {
        threads.emplace_back(keyAndSort, part);
    }
    keyAndSort(0);
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (size_t width = 1; width < size_t(parts); width *= 2) {
        for (size_t first = 0; first + width < size_t(parts); first += 2 * width) {
            const size_t last = std::min(first + 2 * width, size_t(parts));
            std::inplace_merge(rows.begin() + qsizetype(bounds[first]), rows.begin() + qsizetype(bounds[first + width]),
                               rows.begin() + qsizetype(bounds[last]), before);
        }
    }
    std::vector<PersonRow> result;
    result.reserve(size_t(count));
    for (Row &row : rows) {
        result.push_back(std::move(row.row));
    }
    return result;
}
