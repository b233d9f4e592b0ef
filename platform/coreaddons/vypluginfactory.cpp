/*
 * Loads a plugin's factory object and lets it create instances by interface class name.
 * loadFactory() turns the metadata into a root object, from a static function or a library, casts
 * it to VyPluginFactory and stores the metadata in it. create() later searches the registrations
 * in the order registerPlugin() added them and passes that metadata to the chosen create function.
 */
#include "vypluginfactory.h"

#include "coreaddons_debug.h"

#include <QPluginLoader>

namespace
{
struct Registration
{
    const QMetaObject *metaObject;
    VyPluginFactory::CreateInstanceFunction create;
};

// Walks from the class itself up through its base classes, comparing names as text. With Editor
// derived from Part derived from QObject, "Part" matches Editor, while "Viewer" runs to the null
// superclass and gives false.
bool metaObjectInherits(const QMetaObject *metaObject, const char *className)
{
    for (const QMetaObject *m = metaObject; m; m = m->superClass()) {
        if (qstrcmp(m->className(), className) == 0) {
            return true;
        }
    }
    return false;
}
}

class VyPluginFactoryPrivate
{
public:
    QList<Registration> registrations;
    VyPluginMetaData metaData;
};

VyPluginFactory::VyPluginFactory()
    : d(new VyPluginFactoryPrivate)
{
}

VyPluginFactory::~VyPluginFactory() = default;

VyPluginFactory::Result<VyPluginFactory> VyPluginFactory::loadFactory(const VyPluginMetaData &data)
{
    Result<VyPluginFactory> result;
    QObject *instance = nullptr;
    if (!data.isValid()) {
        result.errorText = QStringLiteral("The plugin %1 carries no plugin metadata").arg(data.fileName());
        result.errorReason = InvalidPlugin;
    } else if (data.isStaticPlugin()) {
        // A static plugin without an instance function leaves both instance and the error text
        // empty; the general message below then covers it.
        if (auto fn = data.staticInstanceFunction()) {
            instance = fn();
        }
    } else {
        // Destroying the loader does not unload the library, so the instance outlives this block.
        QPluginLoader loader(data.fileName());
        instance = loader.instance();
        if (!instance) {
            result.errorText = QStringLiteral("Could not load plugin from %1: %2").arg(data.fileName(), loader.errorString());
            result.errorReason = InvalidPlugin;
        }
    }
    if (!instance) {
        if (result.errorText.isEmpty()) {
            result.errorText = QStringLiteral("Could not load plugin from %1").arg(data.fileName());
            result.errorReason = InvalidPlugin;
        }
        qCDebug(LX_COREADDONS) << result.errorText;
        return result;
    }
    auto *factory = qobject_cast<VyPluginFactory *>(instance);
    if (!factory) {
        result.errorText = QStringLiteral("The library %1 does not offer a VyPluginFactory").arg(data.fileName());
        result.errorReason = InvalidFactory;
        qCDebug(LX_COREADDONS) << result.errorText;
        return result;
    }
    // Must come before create(), which hands this metadata to the create function.
    factory->setMetaData(data);
    result.plugin = factory;
    return result;
}

QObject *VyPluginFactory::create(const char *iface, QWidget *parentWidget, QObject *parent, const QVariantList &args)
{
    for (const Registration &r : std::as_const(d->registrations)) {
        // The first match wins: of two classes that implement the same interface, the one
        // registered later is not reached by that interface's name.
        if (metaObjectInherits(r.metaObject, iface)) {
            return r.create(parentWidget, parent, d->metaData, args);
        }
    }
    return nullptr;
}

VyPluginMetaData VyPluginFactory::metaData() const
{
    return d->metaData;
}

void VyPluginFactory::setMetaData(const VyPluginMetaData &metaData)
{
    d->metaData = metaData;
}

void VyPluginFactory::registerPlugin(const QMetaObject *metaObject, CreateInstanceFunction instanceFunction)
{
    // create() calls the stored function without a check, so null entries are kept out here.
    if (!metaObject || !instanceFunction) {
        qCWarning(LX_COREADDONS) << "Ignoring a plugin registration without meta-object or create function";
        return;
    }
    d->registrations.append({metaObject, instanceFunction});
}

void VyPluginFactory::logFailedInstantiationMessage(const char *className, const VyPluginMetaData &data)
{
    qCDebug(LX_COREADDONS) << "Could not create a" << className << "instance from" << data.fileName();
}

void VyPluginFactory::logFailedInstantiationMessage(const VyPluginMetaData &data)
{
    qCDebug(LX_COREADDONS) << "Could not create an instance from" << data.fileName();
}
