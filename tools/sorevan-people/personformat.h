#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONFORMAT_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONFORMAT_H

#include <QJsonObject>
#include <QModelIndex>
#include <QString>

class Session;

/// One person row (with its contacts) as the JSON object the README documents.
QJsonObject personToJson(const Session &session, const QModelIndex &person, bool allProperties = false);

/// One person row as indented text lines.
QString personToText(const Session &session, const QModelIndex &person, bool allProperties = false);

#endif
