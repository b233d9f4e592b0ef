/*
 * Defines the --set, --add and --remove options and turns those given on the command line into
 * CardChange values, keeping their order.
 */
#include "cardchanges.h"
#include <vyi18n.h>

using Sorevan::CardChange;

QList<OptionDefinition> cardChangeOptions(bool withRemove)
{
    QList<OptionDefinition> options = {
        {{QStringLiteral("set")},
         i18n("FIELD=VALUE: the field's values become VALUE (FIELD a vCard property name, TEL, EMAIL, ADR, BDAY,\n"
              "NOTE, ORG, ...; FIELD;TYPE=CELL narrows it to those values); an empty VALUE removes the field"),
         QStringLiteral("FIELD=VALUE")},
        {{QStringLiteral("add")}, i18n("FIELD=VALUE: one more value ('TEL;TYPE=CELL=+49 170 1234567')"), QStringLiteral("FIELD=VALUE")},
    };
    // Without this flag the help and the parser get only --set and --add.
    if (withRemove) {
        options.append({{QStringLiteral("remove")},
                        i18n("FIELD[=VALUE]: removes the field's values, or only VALUE (numbers compared by digits)"),
                        QStringLiteral("FIELD[=VALUE]")});
    }
    return options;
}

bool cardChanges(const Invocation &invocation, QList<CardChange> *changes, QString *error)
{
    const auto given = invocation.valuesInOrder({QStringLiteral("set"), QStringLiteral("add"), QStringLiteral("remove")});
    for (const auto &option : given) {
        // Whatever is neither set nor add counts as Remove, so another name in the list above
        // needs its own branch here.
        const CardChange::Kind kind = option.first == QLatin1String("set") ? CardChange::Set
            : option.first == QLatin1String("add")                         ? CardChange::Add
                                                                           : CardChange::Remove;
        CardChange change;
        // The parser's message is put behind the option's name. Changes parsed before the
        // malformed one are already in the caller's list, so on false that list is incomplete and
        // not to be applied.
        if (!CardChange::parse(kind, option.second, &change, error)) {
            *error = QStringLiteral("--%1: %2").arg(option.first, *error);
            return false;
        }
        changes->append(change);
    }
    return true;
}
