#ifndef SOREVAN_PERSONSEARCH_H
#define SOREVAN_PERSONSEARCH_H

#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QModelIndex>
#include <QString>

class QAbstractItemModel;

#include <memory>

namespace Sorevan
{
class PersonSearchPrivate;

/**
 * Which persons a search text finds: the one rule of every program, so that
 * the same text finds the same persons everywhere.
 *
 * A person is found when any of its contacts has
 * - a name (its name, the parts of its structured name, a nickname), an
 *   e-mail address, an address or an organisation that contains the text,
 *   ignoring case and accents ("lukasz" finds "Łukasz", "muller" and
 *   "MULLER" find "Müller", "strasse" finds "Straße");
 * - a phone number that contains the text's number, numbers compared as
 *   numbers: read in @p region (the locale's country by default) for
 *   numbers written without a country code, so that in Germany
 *   "+49 170 1234567" finds "0170 1234567" and "01701234567", and each of
 *   those finds the others; a part of a number ("170 123") finds the
 *   numbers holding those digits.
 * An empty text finds every person.
 *
 * Names, e-mail addresses and numbers are read through the contacts'
 * common keys; addresses, nicknames and organisations from their cards
 * (ContactDetails), only for contacts the rest did not find. Reading one
 * number costs the most, so a search object keeps what it read: use one
 * object for the many rows of one search, from one thread.
 *
 * For the rows of a PersonsModel (or of proxies over one), matchesIndex()
 * compares what it derived from each person's contacts once (folded texts,
 * numbers read in the region), kept beside the model until the model
 * reports the person changed, so a keystroke costs a scan of those keys and
 * not a reading of every card; prepareKeys() derives them ahead.
 */
class LX6PEOPLE_EXPORT PersonSearch
{
public:
    /// @p region is an ISO 3166 country code ("DE"); empty means the locale's.
    explicit PersonSearch(const QString &text, const QString &region = QString());
    PersonSearch(const PersonSearch &other);
    PersonSearch &operator=(const PersonSearch &other);
    ~PersonSearch();

    QString text() const;
    QString region() const;
    /// True when the text (trimmed) is empty: everything matches.
    bool isEmpty() const;

    bool matchesContact(const AbstractContact::Ptr &contact) const;
    /// True when any of @p contacts matches.
    bool matchesContacts(const AbstractContact::List &contacts) const;
    /**
     * A row of a PersonsModel, or of a proxy over one: a person row with any
     * of its contacts, a contact row with its contact.
     */
    bool matchesIndex(const QModelIndex &index) const;

    /// Whether @p value contains the text, case and accents ignored.
    bool matchesText(const QString &value) const;
    /// Whether the phone number @p number contains the text's number.
    bool matchesPhoneNumber(const QString &number) const;

    /// @p text as compared: decomposed, marks removed, case folded, letters without decomposition spelt out ("ł" as "l").
    static QString fold(const QString &text);
    /**
     * What makes two phone numbers one: the number in E.164 ("+491701234567")
     * read in @p region (empty: the locale's), or its digits when it is not a
     * valid number.
     */
    static QString phoneNumberKey(const QString &number, const QString &region = QString());

    /**
     * Derives what a search of the persons of @p model (a PersonsModel, or a
     * proxy over one) compares, ahead of the first search: in idle time, a
     * few milliseconds at a time once the model has loaded, and again for
     * each person that changes, so that no keystroke waits for it. Call it
     * in the model's thread; without it the keys are derived at the first
     * search that needs them.
     */
    static void prepareKeys(const QAbstractItemModel *model);

private:
    std::shared_ptr<PersonSearchPrivate> d;
};
}

#endif
