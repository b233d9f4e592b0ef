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
    const auto before = [](const Row &a, const Row &b) {
        const int byName = a.key->compare(*b.key);
        return byName != 0 ? byName < 0 : a.row.uri < b.row.uri;
    };
    // One sort key per row, as comparing keys is far cheaper than collating
    // two strings; making the keys is most of the work, so the rows are
    // keyed and sorted in parts on the machine's cores (each with a
    // collator of its own, as one is for one thread), each part as soon as
    // its rows are read, then merged.
    const int parts = count < 4096 ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
    std::vector<size_t> bounds;
    for (int i = 0; i <= parts; ++i) {
        bounds.push_back(size_t(count) * size_t(i) / size_t(parts));
    }
    // Made whole first: the workers key their parts while later rows are read.
    std::vector<Row> rows(static_cast<size_t>(count));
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
    for (int part = 0; part < parts; ++part) {
        for (size_t row = bounds[part]; row < bounds[part + 1]; ++row) {
            const QModelIndex index = model->index(int(row), 0);
            auto contact = index.data(PersonsModel::PersonVCardRole).value<Sorevan::AbstractContact::Ptr>();
            // What FormattedNameRole answers, asked of the contact at hand.
            QString name = contact ? contact->customProperty(Sorevan::AbstractContact::NameProperty).toString() : QString();
            rows[row] = Row {PersonRow {index, index.data(PersonsModel::PersonUriRole).toString(), std::move(name), std::move(contact)},
                             std::nullopt};
        }
        if (part + 1 < parts) {
            threads.emplace_back(keyAndSort, part);
        }
    }
    keyAndSort(parts - 1);
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Pairs of sorted parts merged, the pairs of one round at once.
    for (size_t width = 1; width < size_t(parts); width *= 2) {
        std::vector<std::thread> merges;
        for (size_t first = 0; first + width < size_t(parts); first += 2 * width) {
            const size_t last = std::min(first + 2 * width, size_t(parts));
            merges.emplace_back([&, first, width, last] {
                std::inplace_merge(rows.begin() + qsizetype(bounds[first]), rows.begin() + qsizetype(bounds[first + width]),
                                   rows.begin() + qsizetype(bounds[last]), before);
            });
        }
        for (std::thread &merge : merges) {
            merge.join();
        }
    }
    std::vector<PersonRow> result;
    result.reserve(size_t(count));
    for (Row &row : rows) {
        result.push_back(std::move(row.row));
    }
    return result;
}
