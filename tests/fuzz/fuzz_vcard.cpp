// Feeds arbitrary bytes to the vCard reader and checks what every reader of
// contact files relies on: no crash, and a record that survives being
// written as vCard 3.0 and read again unchanged.
#include "addressee.h"
#include "vcardconverter.h"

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
    // With no card found, the single call must give an empty record.
    check(all.isEmpty() ? first.isEmpty() : all.first() == first, "parseVCard differs from the first of parseVCards");

    int n = 0;
    for (const Addressee &a : all) {
        // Caps the work for one input: the ninth card makes n 9 and ends the loop.
        if (++n > 8)
            break;
        (void)a.realName();
        (void)a.givenName();
        (void)a.familyName();
        (void)a.preferredEmail();
        (void)a.emails();
        (void)a.phoneNumbers();
        (void)a.uid();
        // Decoding an image can cost far more than reading the card, so it is tried only below 64
        // KiB of raw bytes.
        if (a.photo().rawData().size() < 65536)
            (void)a.photo().data();

        const QByteArray written = converter.createVCard(a);
        const Addressee again = converter.parseVCard(written);
        check(again == a, "a record changed when written as 3.0 and read again", written, converter.createVCard(again));
        // Equal records might still be written differently, so the text is compared as well.
        check(converter.createVCard(again) == written, "writing is not stable", written, converter.createVCard(again));

        (void)converter.parseVCard(converter.createVCard(a, VCardConverter::v2_1));
        (void)converter.parseVCard(converter.createVCard(a, VCardConverter::v4_0));
    }
    return 0;
}
