#include "peopleqmlplugin.h"

#include "avatarimageprovider.h"

#include <vytranslator.h>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QSet>

namespace
{
// The module's own texts (the history in words, the fields' labels, the
// editor's, the suggestions' and the import's messages) are in the
// framework's catalogue. This answers those, and only those, in any program
// that loads the module, whatever translator the program has of its own.
class ModuleTranslator : public VyTranslator
{
public:
    explicit ModuleTranslator(QObject *parent)
        : VyTranslator("sorevan6", parent)
    {
    }

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        static const QSet<QByteArray> moduleClasses {"ContactEditor", "DuplicateSuggestionsModel", "PersonFieldsModel",
                                                     "PersonHistoryModel", "VCardImportElement"};
        if (!context || !moduleClasses.contains(QByteArray(context))) {
            return QString();
        }
        return VyTranslator::translate(context, sourceText, disambiguation, n);
    }
};
}

PeopleQMLPlugin::PeopleQMLPlugin(QObject *parent)
    : QQmlExtensionPlugin(parent)
{
}

void PeopleQMLPlugin::registerTypes(const char *uri)
{
    // The module registration generated from the types' declarations has
    // registered everything by the time the engine asks.
    Q_UNUSED(uri)
}

void PeopleQMLPlugin::initializeEngine(QQmlEngine *engine, const char *uri)
{
    Q_UNUSED(uri)
    // The engine takes ownership.
    engine->addImageProvider(QStringLiteral("sorevan-avatar"), new AvatarImageProvider);
    // One for the program, however many engines it makes.
    static bool translatorInstalled = false;
    if (!translatorInstalled && QCoreApplication::instance()) {
        translatorInstalled = true;
        QCoreApplication::installTranslator(new ModuleTranslator(QCoreApplication::instance()));
    }
}
