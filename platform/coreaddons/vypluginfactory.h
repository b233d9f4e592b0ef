#ifndef SOREVAN_VYPLUGINFACTORY_H
#define SOREVAN_VYPLUGINFACTORY_H

#include "lx6coreaddons_export.h"
#include "vypluginmetadata.h"

#include <QObject>
#include <QVariantList>

#include <memory>
#include <type_traits>

class QWidget;
class VyPluginFactoryPrivate;

/**
 * The object a plugin library exports: it knows the classes the plugin
 * implements and creates instances of them by interface class name.
 *
 * A plugin library declares its factory with VY_PLUGIN_FACTORY_WITH_JSON;
 * applications create objects with instantiatePlugin<T>() or, in steps, with
 * loadFactory() and create<T>().
 */
class LX6COREADDONS_EXPORT VyPluginFactory : public QObject
{
    Q_OBJECT
public:
    /// Creates one object; receives the parent widget, the parent, the plugin's metadata and arguments.
    using CreateInstanceFunction = QObject *(*)(QWidget *parentWidget, QObject *parent, const VyPluginMetaData &metaData,
                                                const QVariantList &args);

    enum ResultErrorReason {
        NoError = 0,
        InvalidPlugin,
        InvalidFactory,
        InvalidMetaDataKeyword,
        Unknown,
    };

    template<typename T>
    struct Result
    {
        T *plugin = nullptr;
        /// Why no object resulted; empty on success.
        QString errorText;
        ResultErrorReason errorReason = NoError;
        explicit operator bool() const { return plugin != nullptr; }
    };

    explicit VyPluginFactory();
    ~VyPluginFactory() override;

    /// Loads the plugin library of @p data and returns its factory, or an error text.
    static Result<VyPluginFactory> loadFactory(const VyPluginMetaData &data);

    /**
     * Loads the plugin of @p data and creates an object of interface class T
     * (no parent widget). Null plus an error text when none results; the
     * caller owns the object.
     */
    template<typename T>
    static Result<T> instantiatePlugin(const VyPluginMetaData &data, QObject *parent = nullptr, const QVariantList &args = {})
    {
        Result<T> result;
        const Result<VyPluginFactory> factory = loadFactory(data);
        if (!factory.plugin) {
            result.errorText = factory.errorText;
            result.errorReason = factory.errorReason;
            return result;
        }
        T *instance = factory.plugin->create<T>(parent, args);
        if (!instance) {
            const char *className = T::staticMetaObject.className();
            result.errorText =
                QStringLiteral("VyPluginFactory could not create a %1 instance from %2").arg(QLatin1String(className), data.fileName());
            result.errorReason = InvalidFactory;
            logFailedInstantiationMessage(className, data);
            return result;
        }
        result.plugin = instance;
        return result;
    }

    /// Creates an object of interface T, or null; an object of another class is deleted at once.
    template<typename T>
    T *create(QObject *parent = nullptr, const QVariantList &args = {})
    {
        return create<T>(nullptr, parent, args);
    }

    template<typename T>
    T *create(QWidget *parentWidget, QObject *parent, const QVariantList &args = {})
    {
        QObject *o = create(T::staticMetaObject.className(), parentWidget, parent, args);
        T *t = qobject_cast<T *>(o);
        if (o && !t) {
            delete o;
        }
        return t;
    }

    /**
     * Creates an object of the first registered class that is, or derives
     * from, the class named @p iface; null when none does.
     */
    QObject *create(const char *iface, QWidget *parentWidget, QObject *parent, const QVariantList &args);

    /// The metadata of the plugin this factory was loaded from.
    VyPluginMetaData metaData() const;
    void setMetaData(const VyPluginMetaData &metaData);

    /**
     * Logs (at debug level: each caller decides what a failure costs it) that
     * no @p className instance could be made from @p data.
     */
    static void logFailedInstantiationMessage(const char *className, const VyPluginMetaData &data);
    static void logFailedInstantiationMessage(const VyPluginMetaData &data);

protected:
    /// Registers a class by its meta-object, with the function that creates it.
    void registerPlugin(const QMetaObject *metaObject, CreateInstanceFunction instanceFunction);

    /// Registers @p Impl, created as Impl(parent, args) or Impl(parent).
    template<class Impl>
    void registerPlugin()
    {
        registerPlugin(&Impl::staticMetaObject, &VyPluginFactory::createInstance<Impl>);
    }

    template<class Impl>
    static QObject *createInstance(QWidget *parentWidget, QObject *parent, const VyPluginMetaData &metaData, const QVariantList &args)
    {
        Q_UNUSED(parentWidget)
        if constexpr (std::is_constructible_v<Impl, QObject *, const VyPluginMetaData &, const QVariantList &>) {
            return new Impl(parent, metaData, args);
        } else if constexpr (std::is_constructible_v<Impl, QObject *, const QVariantList &>) {
            return new Impl(parent, args);
        } else {
            Q_UNUSED(metaData)
            Q_UNUSED(args)
            return new Impl(parent);
        }
    }

private:
    std::unique_ptr<VyPluginFactoryPrivate> const d;
};

Q_DECLARE_INTERFACE(VyPluginFactory, "org.xol.VyPluginFactory")

/**
 * Declares the plugin factory class @p name of a plugin library, with the
 * metadata of @p jsonFile embedded. @p registrations is the constructor body,
 * usually one or more registerPlugin<Class>(); calls. The source file that
 * uses it must include its own .moc file.
 */
#define VY_PLUGIN_FACTORY_WITH_JSON(name, jsonFile, registrations)                                                                         \
    class name : public VyPluginFactory                                                                                                    \
    {                                                                                                                                      \
        Q_OBJECT                                                                                                                           \
        Q_INTERFACES(VyPluginFactory)                                                                                                      \
        Q_PLUGIN_METADATA(IID "org.xol.VyPluginFactory" FILE jsonFile)                                                                     \
    public:                                                                                                                                \
        explicit name() { registrations }                                                                                                  \
        ~name() override = default;                                                                                                        \
    };

#endif
