#include "personundo_p.h"

#include <QSet>

namespace Sorevan
{
namespace
{
QString describe(const QString &personUri)
{
    return personUri.isEmpty() ? QStringLiteral("no person") : personUri;
}
}

UndoPlan planPersonsUndo(const PersonChange &change, const std::function<QString(const QString &)> &personOf,
                         const std::function<QStringList(const QString &)> &arrivedSince)
{
    UndoPlan plan;
    const QString what = QStringLiteral("change %1").arg(change.id());
    if (!change.isValid()) {
        plan.reason = QStringLiteral("there is no such change");
        return plan;
    }
    if (change.isUndone()) {
        plan.reason = QStringLiteral("%1 was already undone by change %2").arg(what).arg(change.undoneBy());
        return plan;
    }
    const QList<ContactMove> moves = change.moves();
    if (moves.isEmpty()) {
        plan.reason = QStringLiteral("%1 changed no contact").arg(what);
        return plan;
    }

    QSet<QString> touchedIds;
    QSet<QString> ownContacts;
    for (const ContactMove &move : moves) {
        const QString now = personOf(move.contactUri);
        if (now != move.toPersonUri) {
            plan.reason = QStringLiteral("%1 no longer applies: %2 is in %3 now, not in %4")
                              .arg(what, move.contactUri, describe(now), describe(move.toPersonUri));
            plan.moves.clear();
            return plan;
        }
        for (const QString &personUri : {move.fromPersonUri, move.toPersonUri}) {
            if (!personUri.isEmpty()) {
                touchedIds.insert(personUri);
            }
        }
        ownContacts.insert(move.contactUri);
        plan.moves.append(ContactMove {move.contactUri, move.toPersonUri, move.fromPersonUri});
    }
    // A person the change formed or emptied that later changes gave other
    // contacts (joined to it, or a freed id handed out again) is not the
    // person the change left: undoing would tear it apart or join strangers.
    QStringList ids(touchedIds.cbegin(), touchedIds.cend());
    ids.sort();
    for (const QString &personUri : std::as_const(ids)) {
        QString newcomer;
        for (const QString &contact : arrivedSince(personUri)) {
            // The change's own contacts are where it left them (checked above),
            // whatever changes came and went since.
            if (!ownContacts.contains(contact)) {
                newcomer = contact;
                break;
            }
        }
        if (!newcomer.isEmpty()) {
            plan.reason = QStringLiteral("%1 no longer applies: a later change put %3 into %2").arg(what, personUri, newcomer);
            plan.moves.clear();
            return plan;
        }
    }
    plan.ok = true;
    return plan;
}
}
