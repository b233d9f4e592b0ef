#ifndef SOREVAN_TEST_REGISTRYTESTUTIL_H
#define SOREVAN_TEST_REGISTRYTESTUTIL_H

// Sources a test controls directly, and ways to observe what the registry
// does with them: which library an object comes from, which messages were
// logged and which sources were handed to the event loop for deletion.

#include <basepersonsdatasourcev2.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <dlfcn.h>

namespace RegistryTest
{
class EmptyMonitor : public Sorevan::AllContactsMonitor
{
    Q_OBJECT
};

/// A contact that knows nothing; only its presence in a monitor counts.
class BlankContact : public Sorevan::AbstractContact
{
public:
    QVariant customProperty(const QString &) const override { return QVariant(); }
};

/// Holds the URIs its source lists in held.
class ListMonitor : public Sorevan::AllContactsMonitor
{
    Q_OBJECT
public:
    explicit ListMonitor(const QStringList &uris)
    {
        for (const QString &uri : uris) {
            m_contacts.insert(uri, Sorevan::AbstractContact::Ptr(new BlankContact));
        }
    }
    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override { return m_contacts; }

private:
    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
};

class ReadOnlySource : public Sorevan::BasePersonsDataSource
{
    Q_OBJECT
public:
    explicit ReadOnlySource(const QString &id)
        : m_id(id)
    {
    }
    QString dataSourceId() override { return m_id; }

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override { return new EmptyMonitor; }

private:
    QString m_id;
};

/// Answers addContact() with @p accept; deletes only URIs of its own scheme.
class EditableSource : public Sorevan::BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    explicit EditableSource(const QString &id, bool accept = true)
        : m_id(id)
        , accept(accept)
    {
    }
    QString dataSourceId() override { return m_id; }
    bool addContact(const QVariantMap &properties) override
    {
        added << properties;
        return accept;
    }
    bool deleteContact(const QString &uri) override
    {
        deleted << uri;
        return uri.startsWith(m_id + QLatin1Char(':'));
    }

    QString m_id;
    bool accept;
    QList<QVariantMap> added;
    QStringList deleted;
    /// What the monitor holds, read when it is created.
    QStringList held;

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override { return new ListMonitor(held); }
};

/// The file name of the shared object that holds @p object's class.
inline QString libraryOf(const QObject *object)
{
    Dl_info info {};
    if (!dladdr(object->metaObject(), &info) || !info.dli_fname) {
        return QString();
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

inline bool libraryIsMapped(const QString &fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + fileName.toLocal8Bit());
}

/// Collects every message logged while it lives, as "<category>: <text>".
class MessageCapture
{
public:
    MessageCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList messages;

private:
    static MessageCapture *&current()
    {
        static MessageCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (current()) {
            current()->messages << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
        }
    }
    QtMessageHandler m_previous = nullptr;
};

/// Records "<id>@<library>" for each data source that receives a deferred delete.
class DeferredDeleteRecorder : public QObject
{
    Q_OBJECT
public:
    DeferredDeleteRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DeferredDelete) {
            if (auto *source = qobject_cast<Sorevan::BasePersonsDataSource *>(watched)) {
                deleted << source->dataSourceId() + QLatin1Char('@') + libraryOf(source);
            }
        }
        return false;
    }
    QStringList deleted;
};
}

#endif
