/*
 * Changes the card of one contact, either by the field changes given as options or, without any,
 * by opening the card's text in the user's editor. edit() parses the options before it opens the
 * session, then contactToEdit() turns the URI into a contact that can be edited. From there
 * CardEditor::editContact() applies the changes, or editInEditor() takes a copy of the card
 * through a temporary file and hands the result to CardEditor::replaceCard(). Failures travel back
 * as text in an error string, and edit() or editInEditor() turns it into the exit status.
 */
#include "commands.h"

#include "../output.h"
#include "../session.h"
#include "cardchanges.h"

#include <cardeditor.h>
#include <personuri.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <vyi18n.h>

using Sorevan::CardChange;
using Sorevan::CardEditor;

namespace
{
// The contact an edit is for: a contact URI, or a person URI of exactly one contact.
Sorevan::AbstractContact::Ptr contactToEdit(const Session &session, const QString &uri, QString *contactUri, QString *error)
{
    QString target = uri;
    if (Sorevan::isPersonUri(uri)) {
        const QStringList contacts = session.contactUrisOf(uri);
        // A person is accepted only when it stands for exactly one contact. With three contacts
        // the message lists all three URIs, so that the user can name one; an empty list is
        // reported as an unknown person.
        if (contacts.size() != 1) {
            *error = contacts.isEmpty() ? i18n("no person %1").arg(terminalText(uri))
                                        : i18n("%1 has %2 contacts; edit one of them: %3")
                                              .arg(terminalText(uri))
                                              .arg(contacts.size())
                                              .arg(terminalText(contacts.join(QLatin1Char(' '))));
            return {};
        }
        target = contacts.first();
    }
    const Sorevan::AbstractContact::Ptr contact = session.contact(target);
    if (!contact) {
        *error = i18n("no contact %1").arg(terminalText(uri));
        return {};
    }
    if (!CardEditor::canEdit(contact)) {
        *error = i18n("%1 cannot be edited: its source keeps no card of it").arg(terminalText(target));
        return {};
    }
    *contactUri = target;
    return contact;
}

// Runs the user's editor on @p path, the terminal handed to it; false when it failed.
bool runEditor(const QString &path, QString *error)
{
    QString editor = qEnvironmentVariable("VISUAL");
    if (editor.isEmpty()) {
        editor = qEnvironmentVariable("EDITOR");
    }
    if (editor.isEmpty()) {
        editor = QStringLiteral("vi");
    }
    // The variable may carry arguments ("emacs -nw"); the path goes as its own argument, never through the shell's parsing.
    QProcess process;
    // Forwarded channels let the editor draw on and read from this process's own terminal; with
    // QProcess's default pipes a full-screen editor could not work.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // With VISUAL set to "emacs -nw" the shell runs: emacs -nw "$1". The extra "sh" fills $0, so
    // that the path lands in $1 and stays one word even with spaces in it.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), editor + QStringLiteral(" \"$1\""), QStringLiteral("sh"), path});
    // -1 switches off QProcess's 30 second limit, as an edit may take any length of time.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
        *error = i18n("the editor (%1) could not be run").arg(terminalText(editor));
        return false;
    }
    // A missing editor shows up here rather than above: the shell itself starts, then exits with
    // 127 when it cannot find the command.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = i18n("the editor (%1) failed (exit status %2)").arg(terminalText(editor)).arg(process.exitCode());
        return false;
    }
    return true;
}

int editInEditor(const Sorevan::AbstractContact::Ptr &contact, const QString &contactUri)
{
    const QByteArray original = CardEditor::cardText(contact);
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/sorevan-edit-XXXXXX.vcf"));
    // Flushed so that the editor, another process, finds the whole text on disk. The file object
    // must live until the end of the function, since it removes the file when destroyed.
    if (!file.open() || file.write(original) != original.size() || !file.flush()) {
        return fail(i18n("cannot write a temporary file for the editor: %1").arg(file.errorString()));
    }
    file.close();
    QString error;
    if (!runEditor(file.fileName(), &error)) {
        return fail(error + i18n("; %1 was left as it was").arg(terminalText(contactUri)));
    }
    // Opened anew by name, because many editors save by putting a new file in place of the old
    // one, which a handle from before would not show.
    QFile edited(file.fileName());
    if (!edited.open(QIODevice::ReadOnly)) {
        return fail(i18n("cannot read the edited text back: %1").arg(edited.errorString()));
    }
    const QByteArray text = edited.readAll();
    // Compared byte for byte: leaving the editor without saving counts as success and writes
    // nothing to the card.
    if (text == original) {
        out() << i18n("unchanged %1", terminalText(contactUri)) << Qt::endl;
        return ExitSuccess;
    }
    if (!CardEditor::replaceCard(contact, original, text, &error)) {
        // What the person typed is not lost with the refusal.
        file.setAutoRemove(false);
        return fail(terminalText(error) + i18n("; the edited text is kept in %1").arg(terminalText(file.fileName())));
    }
    out() << i18n("edited %1", terminalText(contactUri)) << Qt::endl;
    return ExitSuccess;
}

int edit(const Invocation &invocation)
{
    QList<CardChange> changes;
    QString error;
    if (!cardChanges(invocation, &changes, &error)) {
        return misuse(error);
    }
    // Written: every edit is journalled, so that undo takes it back.
    Session session(DatabaseAccess::ReadWrite);
    if (!session.load(invocation.verbose())) {
        return ExitFailure;
    }
    QString contactUri;
    const Sorevan::AbstractContact::Ptr contact = contactToEdit(session, invocation.arguments().first(), &contactUri, &error);
    if (!contact) {
        return fail(error);
    }
    // No field options means an empty list, which selects the editor.
    if (changes.isEmpty()) {
        return editInEditor(contact, contactUri);
    }
    if (!CardEditor::editContact(contact, changes, &error)) {
        return fail(terminalText(error));
    }
    out() << i18n("edited %1", terminalText(contactUri)) << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition editCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("edit");
    // The options follow the synopsis in the help, as for every command.
    definition.synopsis = QStringLiteral("URI");
    definition.summary = i18n("changes fields of a contact (or of a person of one contact), in the order given;\n"
                              "only the changed lines of its card are written anew, and a card another program\n"
                              "changed meanwhile is left alone. Without options opens $VISUAL or $EDITOR on the card");
    definition.options = cardChangeOptions(true);
    // Exactly one URI: edit() takes the first argument without checking that there is one.
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("edit takes one contact or person URI");
    definition.run = edit;
    return definition;
}
