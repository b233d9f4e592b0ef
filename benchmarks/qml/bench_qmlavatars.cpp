// Timing figures of the QML module's per-person work: the avatar provider
// builds a person object for every image request, a PersonData element
// draws a fresh photo URI on every read, and PersonActions asks every action
// plugin again on every change of its person.
//
// The in-memory test source holds N contacts (every one with a 64 x 64
// picture); a tenth of them are stored in persons of five contacts in a
// persons database in a temporary directory.
//
// Usage: bench_qmlavatars [--contacts N] [--requests R]   (defaults 10000, 2000)

#include "testsupport.h"

#include <abstractcontact.h>
#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// The number is padded to seven digits, so 42 gives memory:/c0000042. Filling the source, merging
// and the timed requests all build their URIs here, so they name the same contacts.
QString contactUri(int n)
{
    return QStringLiteral("memory:/c%1").arg(n, 7, 10, QLatin1Char('0'));
}

// Mirrors the id form the provider is asked with: Base64 of the URI's UTF-8 bytes, then a fixed
// suffix.
QString idFor(const QString &personUri)
{
    return QString::fromLatin1(personUri.toUtf8().toBase64()) + QStringLiteral("#1");
}

// Median of a few runs of @p body, in microseconds per call.
template<typename Body>
double microsecondsPerCall(int calls, Body body)
{
    // Each of the five runs calls body with 0 to calls - 1 again, so later runs repeat the same
    // requests. Index 2 of the sorted figures is the median, which one slow run cannot shift.
    // calls must be at least 1, as it divides the time.
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls; ++i) {
            body(i);
        }
        runs.push_back(double(timer.nsecsElapsed()) / 1000.0 / calls);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
}

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first; the benchmark then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int contacts = 10000;
    int requests = 2000;
    const QStringList args = app.arguments();
    // The bound i + 1 leaves a value to read after every option, so an option standing last is
    // ignored. Text that is no number becomes 0 and fails the check below.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--contacts")) {
            contacts = args.at(++i).toInt();
        } else if (args.at(i) == QLatin1String("--requests")) {
            requests = args.at(++i).toInt();
        }
    }
    // With 50 contacts, the tenth to be stored is 5, exactly one group. The loops below take
    // remainders by the number of stored persons and divide by requests, so neither may be zero.
    if (contacts < 50 || requests < 1) {
        std::fprintf(stderr, "bench_qmlavatars: --contacts must be at least 50, --requests at least 1\n");
        return 2;
    }

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    PersonManager *manager = PersonManager::instance(dir.filePath(QStringLiteral("persondb")));
    TestSupport::useTestPlugins();
    QObject *memory = Sorevan::PersonPluginManager::dataSource(QStringLiteral("memory"));
    if (!memory) {
        std::fprintf(stderr, "bench_qmlavatars: the in-memory test source is missing\n");
        return 1;
    }
    QImage picture(64, 64, QImage::Format_RGB32);
    // A QImage built from a size starts with uninitialised pixels.
    picture.fill(Qt::darkCyan);
    for (int n = 0; n < contacts; ++n) {
        TestSupport::addContactQuietly(
            memory, contactUri(n),
            TestSupport::named(QStringLiteral("Person %1").arg(n), {{Sorevan::AbstractContact::PictureProperty, picture}}));
    }
    QStringList storedPersons;
    // With 10000 contacts, first runs from 0 to 995 in steps of five: contacts 0 to 999 become 200
    // stored persons, and the rest stay single.
    for (int first = 0; first < contacts / 10; first += 5) {
        QStringList group;
        for (int k = 0; k < 5; ++k) {
            group << contactUri(first + k);
        }
        storedPersons << manager->mergeContacts(group);
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(SOREVAN_BUILD_QML_DIR));
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport org.xol.people 1.0\n"
                      "QtObject { property PersonData data: PersonData {}\n"
                      "           property PersonActions actions: PersonActions {} }",
                      QUrl());
    // Declared after the engine, so it is destroyed before it. The provider is looked up only once
    // the component, and with it the module's import, has been created.
    std::unique_ptr<QObject> root(component.create());
    auto *provider = static_cast<QQuickImageProvider *>(engine.imageProvider(QStringLiteral("sorevan-avatar")));
    if (!root || !provider) {
        std::fprintf(stderr, "bench_qmlavatars: the module did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }

    std::printf("contacts: %d, stored persons of 5: %lld, requests per run: %d (median of 5 runs)\n", contacts,
                qlonglong(storedPersons.size()), requests);
    const QSize size(48, 48);
    // Skips the stored tenth: with the defaults, the indexes run from 1000 to 2999.
    std::printf("avatar request, person of one contact:  %8.1f us\n", microsecondsPerCall(requests, [&](int i) {
                    provider->requestPixmap(idFor(contactUri(contacts / 10 + i % (contacts - contacts / 10))), nullptr, size);
                }));
    std::printf("avatar request, stored person of five:  %8.1f us\n", microsecondsPerCall(requests, [&](int i) {
                    provider->requestPixmap(idFor(storedPersons.at(i % storedPersons.size())), nullptr, size);
                }));
    // An asterisk is outside the Base64 alphabet.
    std::printf("avatar request, undecodable id:          %8.1f us\n", microsecondsPerCall(requests, [&](int) {
                    provider->requestPixmap(QStringLiteral("*#1"), nullptr, size);
                }));

    QObject *data = root->property("data").value<QObject *>();
    // Set once, outside the timing, so that the loop measures reads alone.
    data->setProperty("personUri", storedPersons.constFirst());
    std::printf("PersonData.photoImageProviderUri read:   %8.1f us\n", microsecondsPerCall(requests, [&](int) {
                    data->property("photoImageProviderUri");
                }));
    // The index moves on with each call, so successive calls set different persons. With the
    // defaults, half of the 2000 calls name members of stored persons.
    std::printf("PersonData.personUri change:             %8.1f us\n", microsecondsPerCall(requests, [&](int i) {
                    data->setProperty("personUri", contactUri(i % contacts));
                }));

    QObject *actions = root->property("actions").value<QObject *>();
    // A tenth of the requests, 200 by default; the lower bound of 1 keeps the division valid when
    // requests is under 10.
    const int actionRequests = std::max(1, requests / 10);
    std::printf("PersonActions.personUri change (3 plugins): %5.1f us\n", microsecondsPerCall(actionRequests, [&](int i) {
                    actions->setProperty("personUri", contactUri(i % contacts));
                }));
    return 0;
}
