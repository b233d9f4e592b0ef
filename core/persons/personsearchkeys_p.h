#ifndef SOREVAN_PERSONSEARCHKEYS_P_H
#define SOREVAN_PERSONSEARCHKEYS_P_H

#include "lx6people_export.h"

#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Sorevan
{
class PersonsModel;
namespace PhoneKeys
{
class Reader;
}

/**
 * What a search compares for each person of one PersonsModel, derived once
 * per person instead of on every keystroke: reading a card's addresses,
 * nicknames and organisation means parsing it, and reading a phone number
 * in a region means running the number library, both far dearer than
 * comparing the result.
 *
 * The keys of a person are made when first asked for (or ahead, in idle
 * time, once prepareAll() is called) and dropped whenever the model reports
 * the person's row or one of its contact rows changed, inserted or removed:
 * the model tells every change of a contact through those signals, also
 * when a source changes the contact object in place. It tells of the
 * contact's row before the person's, so a proxy that filters again on the
 * person's row already finds the old keys gone, whichever was connected
 * first.
 *
 * One object per model, a child of it (of()), used in the model's thread.
 */
class LX6PEOPLE_TEST_EXPORT PersonSearchKeys : public QObject
{
    Q_OBJECT
public:
    /// Joins the folded texts of one person; a search text holding it is compared value by value instead.
    static constexpr char16_t separator = u'\x1f';

    struct Keys
    {
        /// The folded shown name, contact names and e-mail addresses, joined by separator.
        QString texts;
        /// The folded names, nicknames, addresses and organisations of the cards, joined by separator.
        QString cardTexts;
        /// Whether cardTexts were read: reading them means parsing the cards, needed only when the rest did not match.
        bool cardsRead = false;
        /// The digits of each phone number that has any.
        QStringList phoneDigits;
        /// Those numbers as written, for reading them in a region.
        QStringList phoneNumbers;
        /// The region e164Digits were read in; empty when not read yet.
        QString e164Region;
        /// The digits of each number's E.164 form in e164Region (empty where it is no valid number).
        QStringList e164Digits;
    };

    ~PersonSearchKeys() override;

    /// The keys object of @p model, made on the first call; null outside the model's thread.
    static PersonSearchKeys *of(const PersonsModel *model);

    /// The keys of the person at @p personRow, a top-level index of the model.
    Keys &keysOf(const QModelIndex &personRow);
    /// The E.164 digits of @p keys' numbers read in @p region, read now when another region was asked for before.
    const QStringList &e164DigitsOf(Keys &keys, const QString &region);
    /// The card texts of @p keys, the keys of @p personRow, read now if they were not.
    const QString &cardTextsOf(Keys &keys, const QModelIndex &personRow);

    /// The keys of a person as read from the model (all but the card texts), without keeping them.
    static Keys make(const QModelIndex &personRow);

    /**
     * Makes the keys of every person ahead of the first search, in idle
     * time a few milliseconds at a time once the model is loaded, and makes
     * them again after each change, so that no keystroke waits for them.
     */
    void prepareAll();

    /// How many persons have keys now (for tests).
    int keptCount() const;

    /// The digits of @p text, each as its ASCII digit ("٣" as "3").
    static QString digitsOf(const QString &text);

private:
    explicit PersonSearchKeys(PersonsModel *model);

    QString uriOf(const QModelIndex &personRow) const;
    void dropRows(const QModelIndex &parent, int first, int last);
    void schedulePreparation();
    void prepareSlice();

    PersonsModel *m_model;
    QHash<QString, Keys> m_keys;
    bool m_preparing = false;
    bool m_sliceScheduled = false;
    int m_nextRow = 0;
    // Reads the numbers of every person in one region; what it read stays valid, as a reading depends only on the number.
    std::unique_ptr<PhoneKeys::Reader> m_reader;
    QString m_readerRegion;
};
}

#endif
