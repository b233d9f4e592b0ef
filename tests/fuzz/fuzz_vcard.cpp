// Feeds arbitrary bytes to the vCard reader and checks what every reader of
// contact files relies on: no crash, a record that survives being written
// as vCard 3.0 and read again (once 4.0's forms are written the 3.0 way),
// and a document of the card's lines that gives back the bytes it was read
// from and keeps them through an edit.
#include "addressee.h"
#include "vcardconverter.h"
#include "vcarddocument.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace VyContacts;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // QCoreApplication keeps references to these for as long as it lives, so they must outlast
    // this call.
    static int appArgc = 1;
    static char appName[] = "fuzz_vcard";
    static char *appArgv[] = {appName, nullptr};
    // Left alive on purpose: it serves each later input in the same process.
    new QCoreApplication(appArgc, appArgv);
    QLoggingCategory::setFilterRules(QStringLiteral("lx.contacts.warning=false\nqt.gui.imageio*=false"));
    return 0;
}

static void check(bool condition, const char *what, const QByteArray &a = {}, const QByteArray &b = {})
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz_vcard: %s\n--- first\n%s\n--- second\n%s\n", what, a.constData(), b.constData());
    // The fuzzer takes an abort for a crash and keeps the input that led to it.
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const VCardConverter converter;

    const Addressee first = converter.parseVCard(input);
    const Addressee::List all = converter.parseVCards(input);
    check(all.isEmpty() ? first.isEmpty() : all.first() == first, "parseVCard differs from the first of parseVCards");

    int n = 0;
    for (const Addressee &a : all) {
        if (++n > 8)
            break;
        (void)a.realName();
        (void)a.givenName();
        (void)a.familyName();
        (void)a.preferredEmail();
        (void)a.emails();
        (void)a.phoneNumbers();
        (void)a.uid();
        if (a.photo().rawData().size() < 65536)
            (void)a.photo().data();

        // Written as 3.0, a 4.0 form (PREF=1, a tel: URI, an address's LABEL) takes its 3.0 form; after that nothing changes.
        const Addressee normal = converter.parseVCard(converter.createVCard(a));
        const QByteArray written = converter.createVCard(normal);
        const Addressee again = converter.parseVCard(written);
        check(again == normal, "a record changed when written as 3.0 and read again", written, converter.createVCard(again));
        check(converter.createVCard(again) == written, "writing is not stable", written, converter.createVCard(again));
        check(written == converter.createVCard(a), "a record's 3.0 text changed when written again", written, converter.createVCard(a));

        (void)converter.parseVCard(converter.createVCard(a, VCardConverter::v2_1));
        (void)converter.parseVCard(converter.createVCard(a, VCardConverter::v4_0));
    }
    // The lines of the first card, kept byte for byte.
    const bool utf16 = input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF");
    const VCardDocument doc = VCardDocument::fromText(input);
    if (!doc.isNull() && !utf16 && doc.count() < 2000) {
        check(doc.toText() == input, "a document does not give back its text", input, doc.toText());
        // Each line reads on its own (what it gives is checked against the reader on real cards, in the unit tests).
        for (int i = 0; i < doc.count(); ++i)
            (void)doc.property(i);
        // An edit writes the changed line anew and keeps the others' bytes.
        VCardDocument edited = doc;
        edited.addValue("NOTE", {}, QStringLiteral("fuzz"));
        const QByteArray text = edited.toText();
        check(text.startsWith(input.left(input.indexOf(doc.lineText(0)) < 0 ? 0 : input.indexOf(doc.lineText(0)))),
              "an edit lost the text before the card", input, text);
        check(text.endsWith(doc.remainder()), "an edit lost the text after the card", input, text);
    }
    return 0;
}
