#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONCARD_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONCARD_H

#include <addressee.h>

/**
 * One card for a person of several contacts: the first contact's card with
 * every property of the others added that it does not hold yet. Properties
 * a card has once (FN, N, UID, BDAY, ...) come from the first card that
 * has them; the others are joined without repeats (an e-mail address in
 * any case, a phone number with the same digits, or any other property
 * with the same value counts as a repeat). The photo is the first one.
 */
VyContacts::Addressee mergedCard(const VyContacts::Addressee::List &cards);

#endif
