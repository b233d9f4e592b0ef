#ifndef SOREVAN_DUPLICATESUGGESTIONSMODEL_H
#define SOREVAN_DUPLICATESUGGESTIONSMODEL_H

#include <personsmodel.h>

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include <memory>

class DuplicateSuggestionsModelPrivate;

/**
 * The QML element DuplicateSuggestions: the pairs of persons of a
 * PersonsModel that are likely one human being, found by the evidence rule
 * (names as people write them, e-mail addresses, phone numbers as numbers),
 * strong ones first, each to merge or to mark "not the same person".
 *
 * Rows answer "firstPersonUri", "secondPersonUri", "firstName",
 * "secondName", "strong" (safe to merge without a look), "strengthText"
 * ("Strong" or "Review") and "evidence" (one line per piece of evidence,
 * "Phone number: +49 170 1234567 / 0170 1234567").
 *
 * The search runs when the persons model is initialized, again after
 * changes made elsewhere (an undo, another program), and on refresh().
 * merge(row) and separate(row) take the pair out at once and announce the
 * change they recorded with changeMade(text, changeId), which a
 * PersonHistory can undo.
 *
 * @code
 * DuplicateSuggestions {
 *     id: suggestions
 *     sourceModel: persons
 *     onChangeMade: (text, changeId) => snackbar.show(text, changeId)
 * }
 * @endcode
 */
class DuplicateSuggestionsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DuplicateSuggestions)
    Q_PROPERTY(Sorevan::PersonsModel *sourceModel READ sourceModel WRITE setSourceModel NOTIFY sourceModelChanged)
    Q_PROPERTY(QString phoneRegion READ phoneRegion WRITE setPhoneRegion NOTIFY phoneRegionChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    enum Role {
        FirstPersonUriRole = Qt::UserRole + 1,
        SecondPersonUriRole,
        FirstNameRole,
        SecondNameRole,
        StrongRole,
        StrengthTextRole,
        EvidenceRole,
    };
    Q_ENUM(Role)

    explicit DuplicateSuggestionsModel(QObject *parent = nullptr);
    ~DuplicateSuggestionsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Sorevan::PersonsModel *sourceModel() const;
    void setSourceModel(Sorevan::PersonsModel *model);
    /// The country (ISO 3166, "DE") of numbers written without a country code; empty: the locale's.
    QString phoneRegion() const;
    void setPhoneRegion(const QString &region);
    bool isRunning() const;
    int count() const;
    QString lastError() const;

    /// Searches again.
    Q_INVOKABLE void refresh();
    /// Merges the pair of @p row into one person; false, with lastError, when refused.
    Q_INVOKABLE bool merge(int row);
    /// Records that the pair of @p row is not the same person; false, with lastError, when refused.
    Q_INVOKABLE bool separate(int row);

Q_SIGNALS:
    void sourceModelChanged();
    void phoneRegionChanged();
    void runningChanged();
    void countChanged();
    void lastErrorChanged();
    /// A change was recorded: @p text says what, @p changeId is its journal entry (to undo).
    void changeMade(const QString &text, qint64 changeId);

private:
    void scheduleSearch();
    void search();
    void takeOut(const QString &first, const QString &second);
    void setLastError(const QString &error);

    Q_DISABLE_COPY(DuplicateSuggestionsModel)
    std::unique_ptr<DuplicateSuggestionsModelPrivate> const d;
};

#endif
