#ifndef SOREVAN_PERSONCHANGE_P_H
#define SOREVAN_PERSONCHANGE_P_H

#include "personchange.h"

#include <QSharedData>

namespace Sorevan
{
class PersonChangeData : public QSharedData
{
public:
    qint64 id = 0;
    PersonChange::Kind kind = PersonChange::Invalid;
    QDateTime time;
    QString personUri;
    QList<ContactMove> moves;
    qint64 undoes = 0;
    qint64 undoneBy = 0;
    QString origin;
    bool automatic = false;
    /// Decisions the entry recorded and withdrew, beside its moves.
    QList<QPair<QString, QString>> pairsAdded;
    QList<QPair<QString, QString>> pairsRemoved;
    /// What the entry did to cards.
    QList<CardStep> cards;
};
}

#endif
