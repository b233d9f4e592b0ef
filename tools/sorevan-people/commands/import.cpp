/*
 * Splits vCard files into single cards, or passes the whole job to importToAccount when --account
 * is given. Each argument is first offered to one CardImport object, and exec() runs only when
 * that object has taken at least one file. The outcomes are read after that and printed as text or
 * as one JSON document, with refusals on stderr in both forms. The printing functions use the kind
 * of an outcome as an array index, so the enumerators and those arrays have to change together.
 */
#include "commands.h"

#include "accountcards.h"

#include "../cardfile.h"
#include "../loadreport.h"
#include "../output.h"
#include "../progress.h"

#include <cardimport.h>
#include <vyi18n.h>

#include <QBuffer>
#include <QJsonArray>
#include <QMap>

namespace
{
using Sorevan::CardImportOutcome;

// Values go in raw, without terminalText, because the JSON writer does its own escaping. The keys
// "uri" and "reason" are left out when empty, so a reader has to test for them, while "name" is
// present even when it is empty.
QJsonObject outcomeToJson(const CardImportOutcome &outcome)
{
    QJsonObject o {
        {QStringLiteral("file"), outcome.file()}, {QStringLiteral("card"), outcome.card()}, {QStringLiteral("name"), outcome.name()}};
    if (!outcome.uri().isEmpty()) {
        o.insert(QStringLiteral("uri"), outcome.uri());
    }
    if (!outcome.reason().isEmpty()) {
        o.insert(QStringLiteral("reason"), outcome.reason());
    }
    return o;
}

// Where cardFileName gives a.vcf, card 3 without a name reads "a.vcf, card 3 (no name)". The name
// comes from the imported file, so it passes through terminalText before it is shown.
QString describe(const CardImportOutcome &outcome)
{
    return i18nc("a card of an imported file: file, number, name", "%1, card %2 (%3)")
        .arg(cardFileName(outcome.file()))
        .arg(outcome.card())
        .arg(outcome.name().isEmpty() ? i18n("no name") : terminalText(outcome.name()));
}

/// One line per card on stdout (with --verbose), and every refusal with its reason on stderr.
void printCards(const QList<CardImportOutcome> &outcomes, bool verbose)
{
    for (const CardImportOutcome &outcome : outcomes) {
        // Tested before the verbose flag, so that a refusal is reported in a quiet run too.
        if (outcome.kind() == CardImportOutcome::Refused) {
            err() << "sorevan-people: " << i18n("error: refused %1: %2", describe(outcome), terminalText(outcome.reason())) << Qt::endl;
            continue;
        }
        if (!verbose) {
            continue;
        }
        // Indexed by kind, so Imported, Updated and Skipped must keep the values 0, 1 and 2.
        // Refused has no entry and must not get here, which the continue above ensures.
        const QString verbs[] = {i18nc("a card", "imported"), i18nc("a card", "updated"), i18nc("a card", "skipped")};
        out() << verbs[outcome.kind()] << ' ' << describe(outcome);
        if (!outcome.uri().isEmpty()) {
            out() << ' ' << terminalText(outcome.uri());
        }
        if (!outcome.reason().isEmpty()) {
            out() << ": " << terminalText(outcome.reason());
        }
        out() << Qt::endl;
    }
}

/// The counts of each outcome, and why cards were skipped, counted, so a rerun of a large export stays readable.
void printCounts(const QList<CardImportOutcome> &outcomes)
{
    // One slot for each kind, 0 to 3. A further kind needs a larger array here and in
    // printJsonSummary.
    int counts[4] = {0, 0, 0, 0};
    QMap<QString, int> skipReasons;
    for (const CardImportOutcome &outcome : outcomes) {
        ++counts[outcome.kind()];
        if (outcome.kind() == CardImportOutcome::Skipped) {
            // A reason seen for the first time starts at 0. Five skipped cards, three with one
            // text and two with another, give two lines with 3 and 2; only identical texts are
            // counted together.
            ++skipReasons[outcome.reason()];
        }
    }
    out() << i18n("imported %1, updated %2, skipped %3, refused %4", counts[CardImportOutcome::Imported],
                  counts[CardImportOutcome::Updated], counts[CardImportOutcome::Skipped], counts[CardImportOutcome::Refused])
          << Qt::endl;
    // QMap iterates in key order, so the reasons come out sorted by text, whatever the order of
    // the cards.
    for (auto it = skipReasons.begin(); it != skipReasons.end(); ++it) {
        out() << "  " << i18n("skipped %1: %2", it.value(), it.key()) << Qt::endl;
    }
}

void printJsonSummary(const QList<CardImportOutcome> &outcomes, int unreadableFiles)
{
    // A kind without cards leaves an empty array, so the four lists are present in the document in
    // any case.
    QJsonArray lists[4];
    for (const CardImportOutcome &outcome : outcomes) {
        lists[outcome.kind()].append(outcomeToJson(outcome));
    }
    printJson({{QStringLiteral("imported"), lists[CardImportOutcome::Imported]},
               {QStringLiteral("updated"), lists[CardImportOutcome::Updated]},
               {QStringLiteral("skipped"), lists[CardImportOutcome::Skipped]},
               {QStringLiteral("refused"), lists[CardImportOutcome::Refused]},
               {QStringLiteral("unreadableFiles"), unreadableFiles}});
}

void printSummary(const QList<CardImportOutcome> &outcomes, bool json, bool verbose, int unreadableFiles)
{
    // The lines for single cards go to stdout, where they would break the JSON document, so --json
    // turns them off even with --verbose.
    printCards(outcomes, verbose && !json);
    if (json) {
        printJsonSummary(outcomes, unreadableFiles);
    } else {
        printCounts(outcomes);
    }
}

/// Adds the file @p path ("-": standard input) to @p import; false, with an error, when it cannot be read or holds no card.
bool addFile(Sorevan::CardImport &import, const QString &path)
{
    QString error;
    QByteArray data;
    bool added = false;
    if (path != QLatin1String("-")) {
        added = import.addFile(path, &error);
        error = terminalText(error);
    } else if (readCardFile(path, &data, &error)) {
        // Read first and then served from memory, so that it can be looked at twice.
        auto *buffer = new QBuffer;
        buffer->setData(data);
        // Opened before it is handed over, because a QBuffer can be read only once open. Unlike a
        // pipe it can also be rewound.
        buffer->open(QIODevice::ReadOnly);
        added = import.addDevice(buffer, path);
        // Set whether or not the buffer was taken, but read only when added is false. A failed
        // readCardFile does not enter this branch, so its own error is the one reported.
        error = i18n("%1 is not a vCard file (the vCard reader finds no card in it)").arg(cardFileName(path));
    }
    if (!added) {
        reportError(error);
    }
    return added;
}

int importFiles(const Invocation &invocation)
{
    // Returns before a CardImport exists, so nothing below applies to an upload.
    if (invocation.isSet(QStringLiteral("account"))) {
        return importToAccount(invocation.arguments(), invocation.value(QStringLiteral("account")),
                               invocation.isSet(QStringLiteral("json")));
    }
    // Every file is looked at first: when none holds a card, nothing is loaded or created.
    Sorevan::CardImport import;
    import.setUpdatePresent(invocation.isSet(QStringLiteral("update")));
    int unreadable = 0;
    for (const QString &file : invocation.arguments()) {
        // A bad file is counted and the loop goes on, so the good files are still imported. The
        // count makes the exit status a failure at the end.
        unreadable += addFile(import, file) ? 0 : 1;
    }
    if (!import.files().isEmpty()) {
        // Both signals are connected before exec(), since anything emitted before a connection is
        // made would be lost.
        QObject::connect(&import, &Sorevan::CardImport::waitingForOtherImport, [] {
            err() << "sorevan-people: " << i18n("waiting for another import to finish") << Qt::endl;
        });
        const QStringList files = import.files();
        Progress progress(files.size() == 1 ? i18n("%1: KiB of cards imported").arg(cardFileName(files.first()))
                                            : i18n("%1 files: KiB of cards imported").arg(files.size()));
        // Whole KiB, rounded down: 5000 of 10240 bytes show as 4 of 10. The lambda holds progress
        // by reference and the connection outlasts this block, so nothing after the block may make
        // import emit the signal again.
        QObject::connect(&import, &Sorevan::CardImport::progress, [&progress](int, qint64 bytesRead, qint64 bytesTotal) {
            progress.update(bytesRead / 1024, bytesTotal / 1024);
        });
        // A named object, so that it lives until the block ends and spans exec(). A temporary
        // would be gone before the import began.
        const LoadReport report(invocation.verbose());
        import.exec();
    }
    for (const QString &error : import.errors()) {
        reportError(terminalText(error));
    }
    const QList<CardImportOutcome> outcomes = import.outcomes();
    const bool json = invocation.isSet(QStringLiteral("json"));
    printSummary(outcomes, json, invocation.verbose(), unreadable + int(import.errors().size()));
    const bool refused = import.count(CardImportOutcome::Refused) > 0;
    // Skipped cards are no failure, so a rerun that finds each card already present exits with
    // ExitSuccess. One refused card or one unreadable file is enough for ExitFailure, even when
    // other cards were imported.
    return refused || unreadable || !import.errors().isEmpty() ? ExitFailure : ExitSuccess;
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
    // No upper limit, to match the open-ended FILE... of the synopsis.
    definition.maxArguments = -1;
    definition.argumentsHint = i18n("import takes one or more vCard files");
    definition.run = importFiles;
    return definition;
}
