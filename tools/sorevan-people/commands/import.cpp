#include "commands.h"

#include "../cardfile.h"
#include "../cardindex.h"
#include "../datalocation.h"
#include "../loadreport.h"
#include "../output.h"
#include "../progress.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <personpluginmanager.h>
#include <vcardconverter.h>
#include <vyfileutils.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const QString vcardUriPrefix = QStringLiteral("vcard:/");

/// What happened to one card.
struct CardOutcome
{
    enum Kind { Imported, Updated, Skipped, Refused };
    Kind kind;
    QString file;
    int card; ///< 1-based position in its file
    QString name;
    QString uri; ///< the contact written, updated or already holding it
    QString reason; ///< why it was skipped or refused
};

QString cardName(const VyContacts::Addressee &card)
{
    if (!card.realName().isEmpty()) {
        return card.realName();
    }
    const QString joined = QStringList {card.givenName(), card.familyName()}.join(QLatin1Char(' ')).trimmed();
    return joined.isEmpty() ? card.preferredEmail() : joined;
}

/**
 * A file name from the card's UID when the UID makes a plain, portable one
 * ("urn:uuid:" taken off), so a card keeps its name across exports; else
 * empty.
 */
QString fileNameFromUid(QString uid)
{
    if (uid.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive)) {
        uid = uid.mid(9);
    }
    if (uid.isEmpty() || uid.size() > 100 || uid.startsWith(QLatin1Char('.')) || uid.startsWith(QLatin1Char('-'))) {
        return QString();
    }
    for (const QChar c : std::as_const(uid)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
            || c == QLatin1Char('@') || c == QLatin1Char('+');
        if (!plain) {
            return QString();
        }
    }
    return uid + QStringLiteral(".vcard");
}

/// A fresh name with a random part, so that no name of a deleted card (which merges may still name) comes back.
QString freshFileName()
{
    return QStringLiteral("contact-%1.vcard").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

class Importer
{
public:
    Importer(CardIndex &index, bool update)
        : m_index(index)
        , m_update(update)
        , m_ownDir(DataLocation::ownDirectory())
    {
    }

    /// Imports @p cards, read from @p path.
    void importCards(const QString &path, const VyContacts::Addressee::List &cards);

    const QList<CardOutcome> &outcomes() const { return m_outcomes; }

    /// Flushes what was written to the storage device; false, with @p error, when that failed.
    bool finish(QString *error) const;

private:
    CardOutcome importCard(const QString &file, int position, const VyContacts::Addressee &card);
    CardOutcome updateCard(CardOutcome outcome, const QByteArray &vcard);
    CardOutcome writeCard(CardOutcome outcome, const QString &uid, const QByteArray &vcard);

    CardIndex &m_index;
    const bool m_update;
    const QString m_ownDir;
    const VyContacts::VCardConverter m_converter;
    QSet<QString> m_uidsSeen; ///< UIDs of the cards of this import so far
    QList<CardOutcome> m_outcomes;
};

void Importer::importCards(const QString &path, const VyContacts::Addressee::List &cards)
{
    Progress progress(terminalText(path) + QStringLiteral(": cards imported"));
    for (int i = 0; i < cards.size(); ++i) {
        m_outcomes << importCard(path, i + 1, cards.at(i));
        progress.update(i + 1, cards.size());
    }
}

bool Importer::finish(QString *error) const
{
    const bool wrote = std::any_of(m_outcomes.begin(), m_outcomes.end(), [](const CardOutcome &o) {
        return o.kind == CardOutcome::Imported || o.kind == CardOutcome::Updated;
    });
    if (!wrote) {
        return true;
    }
    // One flush of the file system that holds the own directory (and, in
    // practice, every contact updated) covers every file and directory entry.
    const int fd = ::open(QFile::encodeName(m_ownDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        *error = QStringLiteral("the imported cards may not be on the disk yet: flushing %1 failed: %2")
                     .arg(terminalText(m_ownDir), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

CardOutcome Importer::importCard(const QString &file, int position, const VyContacts::Addressee &card)
{
    CardOutcome outcome {CardOutcome::Skipped, file, position, cardName(card), QString(), QString()};
    if (card.isEmpty()) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = QStringLiteral("the card holds nothing the vCard reader can use");
        return outcome;
    }
    const QByteArray vcard = m_converter.createVCard(card, VyContacts::VCardConverter::v3_0);
    const QString uid = card.uid().trimmed();
    if (!uid.isEmpty() && m_uidsSeen.contains(uid)) {
        outcome.uri = m_index.uriForUid(uid);
        outcome.reason = QStringLiteral("repeats the UID of an earlier card of this import");
        return outcome;
    }
    if (!uid.isEmpty()) {
        m_uidsSeen.insert(uid);
    }
    const QString present = uid.isEmpty() ? QString() : m_index.uriForUid(uid);
    if (!present.isEmpty()) {
        outcome.uri = present;
        if (!m_update) {
            outcome.reason = QStringLiteral("its UID is already present");
            return outcome;
        }
        return updateCard(outcome, vcard);
    }
    const QString same = m_index.uriForContent(vcard);
    if (!same.isEmpty()) {
        outcome.uri = same;
        outcome.reason = QStringLiteral("the same card is already present");
        return outcome;
    }
    return writeCard(outcome, uid, vcard);
}

CardOutcome Importer::updateCard(CardOutcome outcome, const QByteArray &vcard)
{
    if (m_index.contentOf(outcome.uri) == vcard) {
        outcome.reason = QStringLiteral("unchanged");
        return outcome;
    }
    const QString path = outcome.uri.mid(vcardUriPrefix.size());
    // The source reads a file's first card only; replacing a file that holds
    // more would lose the others.
    QByteArray old;
    QString error;
    if (!readCardFile(path, &old, &error)) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = error;
        return outcome;
    }
    if (readCards(old).size() > 1) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason =
            QStringLiteral("the card with its UID is the first of several in %1, which would lose the others; import that file first")
                .arg(terminalText(path));
        return outcome;
    }
    if (!VyFileUtils::replaceFile(path, vcard, &error, VyFileUtils::NoSync)) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = error;
        return outcome;
    }
    m_index.insert(outcome.uri, QString(), vcard);
    outcome.kind = CardOutcome::Updated;
    outcome.reason.clear();
    return outcome;
}

CardOutcome Importer::writeCard(CardOutcome outcome, const QString &uid, const QByteArray &vcard)
{
    QString name = fileNameFromUid(uid);
    if (name.isEmpty()) {
        name = freshFileName();
    }
    QString error;
    if (!QDir().mkpath(m_ownDir)) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = QStringLiteral("cannot create the directory %1").arg(terminalText(m_ownDir));
        return outcome;
    }
    // Each write is checked through to its final name; the flush to the
    // device is done once for the whole import (finish()), since one per card
    // made large imports crawl.
    const QString path = VyFileUtils::writeNewFile(m_ownDir, name, vcard, &error, VyFileUtils::NoSync);
    if (path.isEmpty()) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = error;
        return outcome;
    }
    outcome.kind = CardOutcome::Imported;
    outcome.uri = vcardUriPrefix + path;
    m_index.insert(outcome.uri, uid, vcard);
    return outcome;
}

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
    return QStringLiteral("%1, card %2 (%3)")
        .arg(terminalText(outcome.file))
        .arg(outcome.card)
        .arg(outcome.name.isEmpty() ? QStringLiteral("no name") : terminalText(outcome.name));
}

void printSummary(const QList<CardOutcome> &outcomes, bool json, bool verbose, int unreadableFiles)
{
    int counts[4] = {0, 0, 0, 0};
    QJsonArray lists[4];
    for (const CardOutcome &outcome : outcomes) {
        ++counts[outcome.kind];
        lists[outcome.kind].append(outcomeToJson(outcome));
        if (outcome.kind == CardOutcome::Refused) {
            err() << "sorevan-people: refused " << describe(outcome) << ": " << terminalText(outcome.reason) << Qt::endl;
        } else if (verbose && !json) {
            static const char *const verbs[] = {"imported", "updated", "skipped"};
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
    if (json) {
        printJson({{QStringLiteral("imported"), lists[CardOutcome::Imported]},
                   {QStringLiteral("updated"), lists[CardOutcome::Updated]},
                   {QStringLiteral("skipped"), lists[CardOutcome::Skipped]},
                   {QStringLiteral("refused"), lists[CardOutcome::Refused]},
                   {QStringLiteral("unreadableFiles"), unreadableFiles}});
        return;
    }
    out() << "imported " << counts[CardOutcome::Imported] << ", updated " << counts[CardOutcome::Updated] << ", skipped "
          << counts[CardOutcome::Skipped] << ", refused " << counts[CardOutcome::Refused] << Qt::endl;
    if (counts[CardOutcome::Skipped] > 0 && !verbose) {
        // Why cards were skipped, counted, so a rerun of a large export stays readable.
        QMap<QString, int> reasons;
        for (const CardOutcome &outcome : outcomes) {
            if (outcome.kind == CardOutcome::Skipped) {
                ++reasons[outcome.reason];
            }
        }
        for (auto it = reasons.begin(); it != reasons.end(); ++it) {
            out() << "  skipped " << it.value() << ": " << it.key() << Qt::endl;
        }
    }
}

/// The cards of @p path as the source's own reader splits them; empty, with a warning, when there are none.
VyContacts::Addressee::List readFile(const QString &path)
{
    QByteArray data;
    QString error;
    if (!readCardFile(path, &data, &error)) {
        warn(error);
        return {};
    }
    // Empty cards are kept here, so that each is reported (refused) rather than silently dropped.
    VyContacts::Addressee::List cards = VyContacts::VCardConverter().parseVCards(data);
    if (std::all_of(cards.begin(), cards.end(), [](const VyContacts::Addressee &card) {
            return card.isEmpty();
        })) {
        cards.clear();
        warn(QStringLiteral("%1 is not a vCard file (the vCard reader finds no card in it)").arg(terminalText(path)));
    }
    return cards;
}

int importFiles(const Invocation &invocation)
{
    // Every file is read first: when none holds a card, nothing is loaded or created.
    QList<std::pair<QString, VyContacts::Addressee::List>> files;
    int unreadable = 0;
    for (const QString &file : invocation.arguments()) {
        VyContacts::Addressee::List cards = readFile(file);
        if (cards.isEmpty()) {
            ++unreadable;
        } else {
            files.append({file, std::move(cards)});
        }
    }
    QList<CardOutcome> none;
    std::unique_ptr<CardIndex> index;
    std::unique_ptr<Importer> importer;
    if (!files.isEmpty()) {
        // Only the vCard source is told apart here: the cards go into its directory.
        Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QStringLiteral("vcard"));
        if (!source) {
            return fail(QStringLiteral("the vCard data source is not available"));
        }
        {
            const LoadReport report(invocation.verbose());
            index = std::make_unique<CardIndex>(source->allContactsMonitor()->contacts());
        }
        importer = std::make_unique<Importer>(*index, invocation.isSet(QStringLiteral("update")));
        for (const auto &[file, cards] : std::as_const(files)) {
            importer->importCards(file, cards);
        }
    }
    const QList<CardOutcome> &outcomes = importer ? importer->outcomes() : none;
    const bool json = invocation.isSet(QStringLiteral("json"));
    printSummary(outcomes, json, invocation.verbose(), unreadable);
    QString error;
    if (importer && !importer->finish(&error)) {
        return fail(error);
    }
    const bool refused = std::any_of(outcomes.begin(), outcomes.end(), [](const CardOutcome &o) {
        return o.kind == CardOutcome::Refused;
    });
    return refused || unreadable ? ExitFailure : ExitSuccess;
}
}

CommandSpec importCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("import");
    spec.synopsis = QStringLiteral("FILE...");
    spec.summary = QStringLiteral("splits vCard files of one or many cards (phone and webmail exports) into\n"
                                  "one new contact per card in the vCard directory's own/, named from the\n"
                                  "card's UID where it is a plain name; skips a card whose UID (or whole\n"
                                  "content) is already present; prints how many were imported, updated,\n"
                                  "skipped and refused (refusals with their reasons on stderr)");
    spec.options = {
        {{QStringLiteral("update")}, QStringLiteral("replace the present card of the same UID instead of skipping it"), QString()},
        {{QStringLiteral("json")}, QStringLiteral("the outcome of every card as one JSON document"), QString()},
    };
    spec.minArguments = 1;
    spec.maxArguments = -1;
    spec.argumentsHint = QStringLiteral("import takes one or more vCard files");
    spec.run = importFiles;
    return spec;
}
