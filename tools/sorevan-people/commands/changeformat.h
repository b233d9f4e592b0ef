#ifndef SOREVAN_SOREVAN_PEOPLE_CHANGEFORMAT_H
#define SOREVAN_SOREVAN_PEOPLE_CHANGEFORMAT_H

#include <personchange.h>

#include <QHash>
#include <QJsonObject>
#include <QString>

/**
 * One journal entry on one line: "ID TIME KIND PERSON CONTACTS... [undone by ID]", terminal-safe;
 * a contact that @p contactNames names is followed by its name in quotes.
 */
QString changeLine(const Sorevan::PersonChange &change, const QHash<QString, QString> &contactNames = {});
/// One journal entry as JSON (fields in the README).
QJsonObject changeToJson(const Sorevan::PersonChange &change);

#endif
