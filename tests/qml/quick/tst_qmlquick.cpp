// Qt Quick Test suite of the module: QML test cases over the in-memory test
// source and the test action plugins. QML changes the test contacts through
// the "fixture" object.

#include <abstractcontact.h>
#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <testsupport.h>

#include <QColor>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest>

class Fixture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QObject *memory() const { return Sorevan::PersonPluginManager::dataSource(QStringLiteral("memory")); }

    /// Gives the contact @p uri the name @p name and a picture of one colour (none when @p color is empty).
    Q_INVOKABLE void setContact(const QString &uri, const QString &name, const QString &color)
    {
        QVariantMap properties = TestSupport::named(name);
        if (!color.isEmpty()) {
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(QColor(color));
            properties.insert(Sorevan::AbstractContact::PictureProperty, picture);
        }
        QObject *source = memory();
        if (m_known.contains(uri)) {
            TestSupport::changeContact(source, uri, properties);
        } else {
            m_known << uri;
            TestSupport::addContact(source, uri, properties);
        }
    }

private:
    QStringList m_known;
};

class Setup : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    Fixture m_fixture;

public Q_SLOTS:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
        TestSupport::useTestPlugins();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral(SOREVAN_BUILD_QML_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qmlquick, Setup)

#include "tst_qmlquick.moc"
