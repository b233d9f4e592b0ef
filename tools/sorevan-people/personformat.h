#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONFORMAT_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONFORMAT_H

#include <QJsonObject>
#include <QModelIndex>
#include <QString>

class Session;
struct PersonRow;

/// One person row (with its contacts) as the JSON object the README documents.
QJsonObject personToJson(const Session &session, const QModelIndex &person, bool allProperties = false);

/**
 * Appends the object personToJson() gives for @p person (without all
 * properties), as the indented document writes it @p depth levels deep:
 * from its indentation to its '}'.
 */
void appendPersonJson(QString &out, const Session &session, const PersonRow &person, int depth);

/// Appends the text personToText() gives for @p person (without all properties).
void appendPersonText(QString &text, const Session &session, const PersonRow &person);

/// One person row as indented text lines.
QString personToText(const Session &session, const QModelIndex &person, bool allProperties = false);

#endif
