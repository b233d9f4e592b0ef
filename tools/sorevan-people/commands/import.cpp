#include "commands.h"

#include "accountcards.h"

#include "../cardfile.h"
#include "../cardimporter.h"
#include "../cardindex.h"
#include "../datalocation.h"
#include "../loadreport.h"
#include "../output.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <personpluginmanager.h>
#include <vcardreader.h>
#include <vyfileutils.h>

#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vyi18n.h>

namespace
{
QJsonObject outcomeToJson(const CardOutcome &outcome)
{
    QJsonObject o {{QStringLiteral("file"), outcome.file}, {QStringLiteral("card"), outcome.card}, {QStringLiteral("name"), outcome.name}};
    if (!outcome.uri.isEmpty()) {
        o.insert(QStringLiteral("uri"), outcome.uri);
    }
    if (!outcome.reason.isEmpty()) {
        o.insert(QStringLiteral("reason"), outcome.reason);
    }
    return o;
}

QString describe(const CardOutcome &outcome)
{
    return i18nc("a card of an imported file: file, number, name", "%1, card %2 (%3)")
        .arg(cardFileName(outcome.file))
        .arg(outcome.card)
        .arg(outcome.name.isEmpty() ? i18n("no name") : terminalText(outcome.name));
}

/// One line per card on stdout (with --verbose), and every refusal with its reason on stderr.
void printCards(const QList<CardOutcome> &outcomes, bool verbose)
{
    for (const CardOutcome &outcome : outcomes) {
        if (outcome.kind == CardOutcome::Refused) {
            err() << "sorevan-people: " << i18n("error: refused %1: %2", describe(outcome), terminalText(outcome.reason)) << Qt::endl;
            continue;
        }
        if (!verbose) {
            continue;
        }
        const QString verbs[] = {i18nc("a card", "imported"), i18nc("a card", "updated"), i18nc("a card", "skipped")};
        out() << verbs[outcome.kind] << ' ' << describe(outcome);
        if (!outcome.uri.isEmpty()) {
            out() << ' ' << terminalText(outcome.uri);
        }
        if (!outcome.reason.isEmpty()) {
            out() << ": " << terminalText(outcome.reason);
        }
        out() << Qt::endl;
    }
}

/// The counts of each outcome, and why cards were skipped, counted, so a rerun of a large export stays readable.
void printCounts(const QList<CardOutcome> &outcomes)
{
    int counts[4] = {0, 0, 0, 0};
    QMap<QString, int> skipReasons;
    for (const CardOutcome &outcome : outcomes) {
        ++counts[outcome.kind];
        if (outcome.kind == CardOutcome::Skipped) {
            ++skipReasons[outcome.reason];
        }
    }
    out() << i18n("imported %1, updated %2, skipped %3, refused %4", counts[CardOutcome::Imported], counts[CardOutcome::Updated],
                  counts[CardOutcome::Skipped], counts[CardOutcome::Refused])
          << Qt::endl;
    for (auto it = skipReasons.begin(); it != skipReasons.end(); ++it) {
        out() << "  " << i18n("skipped %1: %2", it.value(), it.key()) << Qt::endl;
    }
}

void printJsonSummary(const QList<CardOutcome> &outcomes, int unreadableFiles)
{
    QJsonArray lists[4];
    for (const CardOutcome &outcome : outcomes) {
        lists[outcome.kind].append(outcomeToJson(outcome));
    }
    printJson({{QStringLiteral("imported"), lists[CardOutcome::Imported]},
               {QStringLiteral("updated"), lists[CardOutcome::Updated]},
               {QStringLiteral("skipped"), lists[CardOutcome::Skipped]},
               {QStringLiteral("refused"), lists[CardOutcome::Refused]},
               {QStringLiteral("unreadableFiles"), unreadableFiles}});
}

void printSummary(const QList<CardOutcome> &outcomes, bool json, bool verbose, int unreadableFiles)
{
    printCards(outcomes, verbose && !json);
    if (json) {
        printJsonSummary(outcomes, unreadableFiles);
    } else {
        printCounts(outcomes);
    }
}

/// @p path opened for reading its cards; null, with an error, when it cannot be read or holds no card.
std::unique_ptr<QIODevice> openFile(const QString &path)
{
    QString error;
    std::unique_ptr<QIODevice> device = openCardStream(path, &error);
    if (!device) {
        reportError(error);
        return nullptr;
    }
    // Only as far as the first card with anything in it. Empty cards are
    // kept in the import, so that each is reported (refused) rather than
    // silently dropped.
    bool holdsCard = false;
    {
        VyContacts::VCardReader reader(device.get());
        VyContacts::Addressee card;
        while (!holdsCard && reader.next(card)) {
            holdsCard = !card.isEmpty();
        }
    }
    if (!holdsCard || !device->seek(0)) {
        reportError(i18n("%1 is not a vCard file (the vCard reader finds no card in it)").arg(cardFileName(path)));
        return nullptr;
    }
    return device;
}

/**
 * Held while an import looks at what is present and writes: imports of the
 * same cards at the same time then take turns, and the later one finds the
 * cards the first wrote (also those without UID, which only their content
 * tells apart). The lock is on the contacts directory itself, which the
 * vCard source makes anyway, so it leaves no file. Released when the
 * process ends, however it ends.
 */
class ImportLock
{
public:
    bool acquire(QString *error)
    {
        const QString path = DataLocation::contactsDirectory();
        if (!VyFileUtils::makePrivatePath(path, error)) {
            return false;
        }
        m_fd = ::open(VyFileUtils::encodeFileName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            *error = i18n("cannot open %1: %2").arg(terminalText(path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            err() << "sorevan-people: " << i18n("waiting for another import to finish") << Qt::endl;
            while (::flock(m_fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    *error = i18n("cannot lock %1: %2").arg(terminalText(path), QString::fromLocal8Bit(std::strerror(errno)));
                    return false;
                }
            }
        }
        return true;
    }
    ~ImportLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

private:
    int m_fd = -1;
};

int importFiles(const Invocation &invocation)
{
    if (invocation.isSet(QStringLiteral("account"))) {
        return importToAccount(invocation.arguments(), invocation.value(QStringLiteral("account")),
                               invocation.isSet(QStringLiteral("json")));
    }
    // Every file is looked at first: when none holds a card, nothing is loaded or created.
    QList<std::pair<QString, std::shared_ptr<QIODevice>>> files;
    int unreadable = 0;
    for (const QString &file : invocation.arguments()) {
        std::unique_ptr<QIODevice> device = openFile(file);
        if (!device) {
            ++unreadable;
        } else {
            files.append({file, std::shared_ptr<QIODevice>(std::move(device))});
        }
    }
    QList<CardOutcome> none;
    std::unique_ptr<CardIndex> index;
    std::unique_ptr<Importer> importer;
    ImportLock lock;
    if (!files.isEmpty()) {
        QString lockError;
        if (!lock.acquire(&lockError)) {
            return fail(lockError);
        }
        // Only the vCard source is told apart here: the cards go into its directory.
        Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QStringLiteral("vcard"));
        if (!source) {
            return fail(i18n("the vCard data source is not available"));
        }
        {
            const LoadReport report(invocation.verbose());
            index = std::make_unique<CardIndex>(source->allContactsMonitor()->contacts());
        }
        importer = std::make_unique<Importer>(*index, invocation.isSet(QStringLiteral("update")));
        for (const auto &[file, device] : std::as_const(files)) {
            importer->importFile(file, device.get());
        }
        for (const QString &failure : importer->readFailures()) {
            reportError(failure);
        }
        unreadable += int(importer->readFailures().size());
    }
    const QList<CardOutcome> &outcomes = importer ? importer->outcomes() : none;
    const bool json = invocation.isSet(QStringLiteral("json"));
    printSummary(outcomes, json, invocation.verbose(), unreadable);
    QString error;
    if (importer && !importer->finish(&error)) {
        return fail(terminalText(error));
    }
    const bool refused = std::any_of(outcomes.begin(), outcomes.end(), [](const CardOutcome &o) {
        return o.kind == CardOutcome::Refused;
    });
    return refused || unreadable ? ExitFailure : ExitSuccess;
}
}

CommandDefinition importCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("import");
    definition.synopsis = QStringLiteral("FILE...");
    definition.summary = i18n("splits vCard files of one or many cards (phone and webmail exports) into\n"
                              "one new contact per card in the vCard directory's own/, named from the\n"
                              "card's UID where it is a plain name; skips a card whose UID (or whole\n"
                              "content) is already present; prints how many were imported, updated,\n"
                              "skipped and refused (refusals with their reasons on stderr); FILE \"-\" is\n"
                              "standard input");
    definition.options = {
        {{QStringLiteral("update")}, i18n("replace the present card of the same UID instead of skipping it"), QString()},
        {{QStringLiteral("json")}, i18n("the outcome of every card as one JSON document"), QString()},
        {{QStringLiteral("account")}, i18n("upload the cards to the CardDAV account NAME's server instead"), QStringLiteral("NAME")},
    };
    definition.minArguments = 1;
    definition.maxArguments = -1;
    definition.argumentsHint = i18n("import takes one or more vCard files");
    definition.run = importFiles;
    return definition;
}
