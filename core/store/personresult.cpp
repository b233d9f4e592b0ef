/*
 * Builds and reads an implicitly shared result value: make() fills a fresh payload, withOutcome()
 * adds what was changed, and the const getters read it without detaching.
 */
#include "personresult.h"
#include "personresult_p.h"

namespace Sorevan
{
PersonResult::PersonResult()
    : d(new PersonResultData)
{
}

PersonResult::PersonResult(PersonResultData *data)
    : d(data)
{
}

// Defaulted here, where PersonResultData is complete, because the shared pointer's copy and
// destruction reach into the payload's reference count.
PersonResult::PersonResult(const PersonResult &other) = default;
PersonResult &PersonResult::operator=(const PersonResult &other) = default;
PersonResult::~PersonResult() = default;

PersonResult::Operation PersonResult::operation() const
{
    return d->operation;
}

PersonResult::Code PersonResult::code() const
{
    return d->code;
}

bool PersonResult::isOk() const
{
    // Unchanged counts as success: deleteContacts() with an empty list returns true, while
    // NotFound or Refused gives false.
    return d->code == Done || d->code == Unchanged;
}

QStringList PersonResult::arguments() const
{
    return d->arguments;
}

QString PersonResult::personUri() const
{
    return d->personUri;
}

QStringList PersonResult::contactUris() const
{
    return d->contactUris;
}

PersonChange PersonResult::change() const
{
    return d->change;
}

QString PersonResult::text() const
{
    return d->text;
}

QString PersonResult::detail() const
{
    return d->detail;
}

PersonResult PersonResultData::make(PersonResult::Operation operation, PersonResult::Code code, const QStringList &arguments,
                                    const QString &text, const QString &detail)
{
    // The static initializer registers the type once, on the first make() call.
    static const int typeId = qRegisterMetaType<PersonResult>("Sorevan::PersonResult");
    Q_UNUSED(typeId)
    auto *data = new PersonResultData;
    data->operation = operation;
    data->code = code;
    data->arguments = arguments;
    data->text = text;
    data->detail = detail;
    return PersonResult(data);
}

PersonResult PersonResultData::withOutcome(PersonResult result, const QString &personUri, const QStringList &contactUris,
                                           const PersonChange &change)
{
    // This first non-const access detaches a payload still shared with the caller's result, which
    // therefore keeps its old values.
    result.d->personUri = personUri;
    result.d->contactUris = contactUris;
    result.d->change = change;
    return result;
}
}
