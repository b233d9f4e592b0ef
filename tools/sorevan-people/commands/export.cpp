#include "commands.h"

#include "../datalocation.h"
#include "../orderedwork.h"
#include "../output.h"
#include "../personcard.h"
#include "../personorder.h"
#include "../session.h"

#include <abstractcardcontact.h>
#include <abstractcontact.h>
#include <personsmodel.h>
#include <vcardconverter.h>
#include <vyfileutils.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <vyi18n.h>

using Sorevan::AbstractContact;
using Sorevan::PersonsModel;

namespace
{
/// The persons to export: those named (person or contact URIs, in the given order, each once), else all.
bool choosePersons(const Session &session, const QStringList &uris, std::vector<PersonRow> *persons)
{
    if (uris.isEmpty()) {
        *persons = sortedPersonRows(session.model());
        return true;
    }
    QSet<QString> chosen;
    for (const QString &uri : uris) {
        const QString personUri = session.resolvePersonUri(uri);
        if (personUri.isEmpty()) {
            fail(i18n("no person or contact %1").arg(terminalText(uri)));
            return false;
        }
        if (!chosen.contains(personUri)) {
            chosen.insert(personUri);
            const QModelIndex index = session.model()->indexForPersonUri(personUri);
            persons->push_back(
                PersonRow {index, personUri, QString(), index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>()});
        }
    }
    return true;
}

/**
 * What one person's card is made of, gathered in the main thread: for each
 * contact the card as its source holds it (to be written as 3.0), or the
 * 3.0 card the contact gives when its source hands out no card text.
 */
struct CardParts
{
    struct Part
    {
        QByteArray bytes;
        bool sourceText = false;
    };
    QList<Part> parts;
};

QByteArray personVCard(const CardParts &card, const VyContacts::VCardConverter &converter);

CardParts cardPartsOf(const Session &session, const PersonRow &person, const VyContacts::VCardConverter &converter)
{
    CardParts card;
    const AbstractContact::Ptr &rowContact = person.contact;
    const auto contacts = session.contactsOfRow(person.uri, rowContact);
    card.parts.reserve(contacts.size());
    for (const auto &[uri, contact] : contacts) {
        // A card-backed contact's "vcard" is its card written as 3.0: that
        // writing is left to the workers, the contact is only asked here.
        if (const auto *cardContact = dynamic_cast<const Sorevan::AbstractCardContact *>(contact.data())) {
            card.parts.append({cardContact->cardText(), true});
        } else {
            card.parts.append({contact ? contact->customProperty(AbstractContact::VCardProperty).toByteArray() : QByteArray(), false});
        }
    }
    if (card.parts.size() > 1) {
        // Merging reads phone numbers with the framework's rule, which is
        // for one thread; persons of several contacts are few.
        return CardParts {{{personVCard(card, converter), false}}};
    }
    return card;
}

/**
 * The card of one person: a one-contact person's card as its contact gives
 * it, else the merged card. A person of one part may be made in any thread.
 */
QByteArray personVCard(const CardParts &card, const VyContacts::VCardConverter &converter)
{
    const auto written = [&converter](const CardParts::Part &part) {
        return part.sourceText ? converter.createVCard(converter.parseVCard(part.bytes), VyContacts::VCardConverter::v3_0) : part.bytes;
    };
    if (card.parts.size() == 1) {
        return written(card.parts.first());
    }
    VyContacts::Addressee::List cards;
    for (const CardParts::Part &part : card.parts) {
        cards << converter.parseVCard(written(part));
    }
    return cards.isEmpty() ? QByteArray() : converter.createVCard(mergedCard(cards), VyContacts::VCardConverter::v3_0);
}

/**
 * Hands every person's card to @p sink (in this thread), in the order of
 * @p persons, until the sink returns false. Parsing and writing the cards is
 * most of an export's time, so it runs on the machine's cores in runs of
 * persons, while this thread asks the contacts for their cards (the workers
 * touch no contact) and passes the finished runs on in order.
 */
void forEachCard(const Session &session, const std::vector<PersonRow> &persons, const std::function<bool(const QByteArray &)> &sink)
{
    constexpr qsizetype runLength = 256;
    const qsizetype count = qsizetype(persons.size());
    const qsizetype runs = (count + runLength - 1) / runLength;
    std::vector<std::vector<CardParts>> cards(static_cast<size_t>(runs));
    const VyContacts::VCardConverter converter;
    const auto prepare = [&](qsizetype run) {
        std::vector<CardParts> &runCards = cards[size_t(run)];
        for (qsizetype i = run * runLength; i < std::min(count, (run + 1) * runLength); ++i) {
            runCards.push_back(cardPartsOf(session, persons[size_t(i)], converter));
        }
    };
    const auto make = [&cards](qsizetype run) {
        const VyContacts::VCardConverter workerConverter;
        QByteArray written;
        for (const CardParts &card : cards[size_t(run)]) {
            written += personVCard(card, workerConverter);
        }
        cards[size_t(run)] = {}; // the sources' texts are no longer needed
        return written;
    };
    runInOrder<QByteArray>(runs, prepare, make, [&sink](QByteArray &&written) {
        return sink(written);
    });
}

/// Why @p path cannot take the export, or empty.
QString outputProblem(const QString &path)
{
    // Asked of the file system by the name's own bytes (it need not be UTF-8).
    const QByteArray encoded = VyFileUtils::encodeFileName(path);
    struct stat st;
    const bool isLink = ::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode);
    const bool exists = ::stat(encoded.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        return i18n("%1 is not a regular file (use -o - for standard output)").arg(terminalText(path));
    }
    if (isLink && !exists) {
        return i18n("%1 is a link to nothing").arg(terminalText(path));
    }
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QString parent = absolute.left(qMax(1, absolute.lastIndexOf(QLatin1Char('/'))));
    if (::stat(VyFileUtils::encodeFileName(parent).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return i18n("the directory of %1 does not exist").arg(terminalText(path));
    }
    // Where the export would really go: a link is replaced in what it
    // points to, which may be a contact's file.
    const QString target = VyFileUtils::resolvedPath(absolute);
    const QString contacts = VyFileUtils::resolvedPath(DataLocation::contactsDirectory());
    if (target.startsWith(contacts + QLatin1Char('/'))) {
        return i18n("%1 is inside the contacts directory, where it would itself become a contact; write it elsewhere")
            .arg(terminalText(path));
    }
    return QString();
}

int exportPersons(const Invocation &invocation)
{
    const QString output = invocation.value(QStringLiteral("output"));
    const bool toFile = invocation.isSet(QStringLiteral("output")) && output != QLatin1String("-");
    if (invocation.isSet(QStringLiteral("output")) && output.isEmpty()) {
        return misuse(i18n("--output was given an empty file name"));
    }
    if (toFile) {
        const QString problem = outputProblem(output);
        if (!problem.isEmpty()) {
            return fail(problem);
        }
    }
    Session session;
    if (!session.load(invocation.verbose())) {
        return ExitFailure;
    }
    std::vector<PersonRow> persons;
    if (!choosePersons(session, invocation.arguments(), &persons)) {
        return ExitFailure;
    }
    if (!toFile) {
        out().flush();
        bool written = true;
        forEachCard(session, persons, [&written](const QByteArray &cards) {
            written = std::fwrite(cards.constData(), 1, size_t(cards.size()), stdout) == size_t(cards.size());
            return written;
        });
        if (!written || std::fflush(stdout) != 0) {
            return fail(i18n("writing the cards to standard output failed"));
        }
        return ExitSuccess;
    }
    // Written as the cards are made: the whole export is never held.
    const auto content = [&session, &persons](const std::function<bool(QByteArrayView)> &write) {
        bool written = true;
        forEachCard(session, persons, [&](const QByteArray &cards) {
            written = write(cards);
            return written;
        });
        return written;
    };
    QString error;
    if (!VyFileUtils::replaceFile(output, content, &error)) {
        return fail(terminalText(error));
    }
    err() << i18np("exported %1 person to %2", "exported %1 persons to %2", qsizetype(persons.size()), terminalText(output)) << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition exportCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("export");
    definition.synopsis = QStringLiteral("[URI...]");
    definition.summary = i18n("the persons named (all by default) as vCard 3.0, one card per person: a\n"
                              "person of one contact as its card, a merged person as the union of its\n"
                              "contacts' properties without repeats; to standard output or FILE");
    definition.options = {{{QStringLiteral("o"), QStringLiteral("output")},
                           i18n("write to FILE (replaced as a whole, or left as it was on failure)"),
                           QStringLiteral("FILE")}};
    definition.maxArguments = -1;
    definition.run = exportPersons;
    return definition;
}
