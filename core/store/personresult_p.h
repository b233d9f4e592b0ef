#ifndef SOREVAN_PERSONRESULT_P_H
#define SOREVAN_PERSONRESULT_P_H

#include "personresult.h"

#include <QSharedData>

namespace Sorevan
{
class PersonResultData : public QSharedData
{
public:
    PersonResult::Operation operation = PersonResult::NoOperation;
    PersonResult::Code code = PersonResult::Done;
    QStringList arguments;
    QString personUri;
    QStringList contactUris;
    PersonChange change;
    QString text;
    QString detail;

    /// A result of @p operation ending with @p code, said to the user as @p text.
    static PersonResult make(PersonResult::Operation operation, PersonResult::Code code, const QStringList &arguments, const QString &text,
                             const QString &detail = QString());
    /// @p result with the person, contacts and entry of what was done.
    static PersonResult withOutcome(PersonResult result, const QString &personUri, const QStringList &contactUris,
                                    const PersonChange &change);
};
}

#endif
