/*
 * Sends vCards from local files to the first enabled, writable address book of a CardDAV account.
 * Both commands read a file, cut it into cards, open the target and hand each card to a
 * CardDavWriter. Adding takes exactly one card and stops at the first problem; importing reports a
 * bad file or a refused card and goes on with the rest. Neither parses a card's fields, so the
 * cards leave as the text between their BEGIN and END lines.
 */
#include "accountcards.h"

#include "../cardfile.h"
#include "../commandline.h"
#include "../output.h"

#include <carddavaccount.h>
#include <carddavuri.h>
#include <carddavwriter.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <vyi18n.h>

namespace
{
// The cards of a file as they are written, each from its BEGIN to its END line,
// so that every line of a card (those no reader knows too) goes to the server.
QList<QByteArray> splitCards(const QByteArray &data)
{
    QList<QByteArray> cards;
    // The \s* lets the CR of a CRLF line, or trailing blanks, stand before the line's end.
    static const QRegularExpression begin(QStringLiteral("^BEGIN:VCARD\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Takes one line break along with END, so it belongs to the card and the next search starts on
    // a new line.
    static const QRegularExpression end(QStringLiteral("^END:VCARD[ \\t]*\\r?\\n?"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(data);
    qsizetype at = 0;
    for (;;) {
        const QRegularExpressionMatch b = begin.match(text, at);
        // Text outside the cards is skipped. A BEGIN without an END after it ends the search, and
        // the cards found before it are still returned.
        if (!b.hasMatch()) {
            break;
        }
        const QRegularExpressionMatch e = end.match(text, b.capturedEnd());
        if (!e.hasMatch()) {
            break;
        }
        QByteArray card = text.mid(b.capturedStart(), e.capturedEnd() - b.capturedStart()).toUtf8();
        // The last card of a file may lack its final line break; each card is sent as complete
        // lines.
        if (!card.endsWith('\n')) {
            card += "\r\n";
        }
        cards << card;
        at = e.capturedEnd();
    }
    return cards;
}

// What a CardDavWriter needs. book points into account.books, so it holds only while this object
// lives and that list is left unchanged; it stays null until openTarget succeeds.
struct Target
{
    CardDavAccount account;
    DavClientSettings settings;
    const CardDavBook *book = nullptr;
};

bool openTarget(const QString &name, Target *target, QString *error)
{
    if (!loadAccountForWriting(name, &target->account, &target->settings, error)) {
        return false;
    }
    // std::as_const keeps the loop from detaching the list, as the address of an element is kept.
    for (const CardDavBook &book : std::as_const(target->account.books)) {
        if (book.enabled && book.writable) {
            target->book = &book;
            return true;
        }
    }
    *error = i18n("account %1 has no address book that can be written").arg(name);
    return false;
}
}

// The file is checked before the account is opened, so a file with no card or several fails
// without the account being loaded.
int addToAccount(const QString &path, const QString &account)
{
    QByteArray data;
    QString error;
    if (!readCardFile(path, &data, &error, maxContactFileSize)) {
        return fail(error);
    }
    const QList<QByteArray> cards = splitCards(data);
    if (cards.isEmpty()) {
        return fail(i18n("%1 is not a vCard file (it holds no card)").arg(cardFileName(path)));
    }
    if (cards.size() > 1) {
        return fail(
            i18n("%1 holds %2 cards, and a contact is one card; use import to add each of them").arg(cardFileName(path)).arg(cards.size()));
    }
    Target target;
    if (!openTarget(account, &target, &error)) {
        return fail(error);
    }
    CardDavWriter writer(target.account, target.settings);
    const CardDavWriteResult result = writer.create(*target.book, cards.first());
    if (!result.ok) {
        return fail(i18n("%1 not added to %2: %3").arg(cardFileName(path), account, terminalText(result.error)));
    }
    out() << terminalText(CardDavUri::make(account, result.card.path)) << Qt::endl;
    return ExitSuccess;
}

int importToAccount(const QStringList &paths, const QString &account, bool json)
{
    // Opened once, before any file is read: without a writable book nothing can be imported, and
    // one writer serves all the cards.
    Target target;
    QString error;
    if (!openTarget(account, &target, &error)) {
        return fail(error);
    }
    CardDavWriter writer(target.account, target.settings);
    QJsonArray imported;
    QJsonArray refused;
    int unreadable = 0;
    for (const QString &path : paths) {
        QByteArray data;
        if (!readCardFile(path, &data, &error)) {
            warn(error);
            ++unreadable;
            continue;
        }
        const QList<QByteArray> cards = splitCards(data);
        if (cards.isEmpty()) {
            warn(i18n("%1 is not a vCard file (it holds no card)").arg(cardFileName(path)));
            ++unreadable;
            continue;
        }
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const CardDavWriteResult result = writer.create(*target.book, cards.at(i));
            // Cards are counted from 1 within their file, the same number the refusal message
            // shows.
            QJsonObject entry {{QStringLiteral("file"), path}, {QStringLiteral("card"), int(i + 1)}};
            if (result.ok) {
                entry.insert(QStringLiteral("uri"), CardDavUri::make(account, result.card.path));
                imported.append(entry);
            } else {
                entry.insert(QStringLiteral("reason"), result.error);
                refused.append(entry);
                err() << "sorevan-people: " << i18n("refused %1, card %2: %3", cardFileName(path), i + 1, terminalText(result.error))
                      << Qt::endl;
            }
        }
    }
    if (json) {
        printJson({{QStringLiteral("imported"), imported},
                   {QStringLiteral("refused"), refused},
                   {QStringLiteral("unreadableFiles"), unreadable}});
    } else {
        out() << i18n("imported %1 into %2, refused %3", imported.size(), account, refused.size()) << Qt::endl;
    }
    // Succeeds only when nothing was refused or unreadable: of three cards with one refused, two
    // are on the server and the status is still failure.
    return refused.isEmpty() && unreadable == 0 ? ExitSuccess : ExitFailure;
}
