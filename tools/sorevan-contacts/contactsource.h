#ifndef SOREVAN_SOREVAN_CONTACTS_CONTACTSOURCE_H
#define SOREVAN_SOREVAN_CONTACTS_CONTACTSOURCE_H

#include <QCoreApplication>
#include <QString>

/**
 * Where a contact comes from, as a person names it: the folder of vCard
 * files on this computer, or an address book of a server account.
 */
class ContactSource
{
    Q_DECLARE_TR_FUNCTIONS(ContactSource)
public:
    /// "Address book “Family” of the account “mail” (dav.example.org)", "vCard files in ~/.local/share/sorevanvcard".
    static QString describe(const QString &contactUri);
};

#endif
