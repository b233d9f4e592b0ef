/*
 * Gives read access to one recorded change and translates its kind to and from a name. The
 * accessors return what PersonChangeData holds, except that separate and unseparate entries have
 * their contact pairs rebuilt from the list of moves.
 */
#include "personchange.h"
#include "personchange_p.h"

namespace Sorevan
{
namespace
{
struct KindName
{
    PersonChange::Kind kind;
    const char *name;
};
// Searched in both directions by kindName() and kindFromName(), which take the first match, so a
// kind and a name may each stand here only once. Invalid has no row: its name is empty, and an
// unknown name gives Invalid.
const KindName kindNames[] = {
    {PersonChange::Merge, "merge"},        {PersonChange::Unmerge, "unmerge"},       {PersonChange::Undo, "undo"},
    {PersonChange::Separate, "separate"},  {PersonChange::Unseparate, "unseparate"}, {PersonChange::Rename, "rename"},
    {PersonChange::Redo, "redo"},          {PersonChange::Delete, "delete"},         {PersonChange::CardDelete, "delete-card"},
    {PersonChange::CardEdit, "edit-card"}, {PersonChange::CardCreate, "new-card"},   {PersonChange::CardImport, "import"},
};

// A decision entry keeps its pairs as its moves, two contacts each.
QList<QPair<QString, QString>> pairsOfMoves(const QList<ContactMove> &moves)
{
    QList<QPair<QString, QString>> pairs;
    // Moves 0 and 1 form the first pair, 2 and 3 the second; a last one without partner is
    // dropped, so 5 moves give 2 pairs.
    for (int i = 0; i + 1 < moves.size(); i += 2) {
        const QString &a = moves.at(i).contactUri;
        const QString &b = moves.at(i + 1).contactUri;
        // The smaller URI goes first, so the same two contacts give an equal pair whichever was
        // recorded first.
        pairs.append(a < b ? qMakePair(a, b) : qMakePair(b, a));
    }
    return pairs;
}
}

PersonChange::PersonChange()
    : d(new PersonChangeData)
{
}

PersonChange::PersonChange(const PersonChange &other) = default;
PersonChange &PersonChange::operator=(const PersonChange &other) = default;
PersonChange::~PersonChange() = default;

bool PersonChange::isValid() const
{
    return d->id > 0 && d->kind != Invalid;
}

qint64 PersonChange::id() const
{
    return d->id;
}

PersonChange::Kind PersonChange::kind() const
{
    return d->kind;
}

QDateTime PersonChange::time() const
{
    return d->time;
}

QString PersonChange::personUri() const
{
    return d->personUri;
}

QList<ContactMove> PersonChange::moves() const
{
    return d->moves;
}

QStringList PersonChange::contactUris() const
{
    QStringList uris;
    uris.reserve(d->moves.size());
    // Keeps the order of the moves and any repeats: a separate entry lists a contact once for each
    // pair it is in.
    for (const ContactMove &move : d->moves) {
        uris << move.contactUri;
    }
    return uris;
}

qint64 PersonChange::undoes() const
{
    return d->undoes;
}

qint64 PersonChange::undoneBy() const
{
    return d->undoneBy;
}

bool PersonChange::isUndone() const
{
    return d->undoneBy > 0;
}

QString PersonChange::origin() const
{
    return d->origin;
}

bool PersonChange::isAutomatic() const
{
    return d->automatic;
}

QList<QPair<QString, QString>> PersonChange::pairsAdded() const
{
    // For a separate entry the stored pairsAdded is not consulted; other kinds return it as it is,
    // without reordering.
    return d->kind == Separate ? pairsOfMoves(d->moves) : d->pairsAdded;
}

QList<QPair<QString, QString>> PersonChange::pairsRemoved() const
{
    return d->kind == Unseparate ? pairsOfMoves(d->moves) : d->pairsRemoved;
}

QList<CardStep> PersonChange::cards() const
{
    return d->cards;
}

bool PersonChange::changesCards() const
{
    return !d->cards.isEmpty();
}

QString PersonChange::kindName(Kind kind)
{
    for (const KindName &entry : kindNames) {
        if (entry.kind == kind) {
            return QString::fromLatin1(entry.name);
        }
    }
    return QString();
}

PersonChange::Kind PersonChange::kindFromName(const QString &name)
{
    for (const KindName &entry : kindNames) {
        if (name == QLatin1String(entry.name)) {
            return entry.kind;
        }
    }
    return Invalid;
}
}
