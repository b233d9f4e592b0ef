// The address book's edit page meeting a card that another program wrote
// while it was being edited: the test's own process writes nothing itself,
// a child process (cp) replaces the card, as an editor or a sync would.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

namespace
{
const QByteArray adaCard = "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "N:Lovelace;Ada;;;\r\n"
                           "FN:Ada Lovelace\r\n"
                           "TEL;TYPE=CELL:+44 7700 900123\r\n"
                           "NOTE:Wrote the first program\r\n"
                           "END:VCARD\r\n";
const QByteArray babbageCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Babbage;Charles;;;\r\nFN:Charles Babbage\r\nEND:VCARD\r\n";
}

class Setup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString originalCard READ originalCard CONSTANT)
    QTemporaryDir m_data;

    QString cardPath() const { return m_data.filePath(QStringLiteral("sorevanvcard/book/ada.vcf")); }
    static QString originalCard() { return QString::fromUtf8(adaCard); }

public:
    /// The card file as it is now.
    Q_INVOKABLE QString read() const
    {
        QFile file(cardPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /// The lines of @p card but REV, which every write sets anew.
    Q_INVOKABLE QString withoutRevision(const QString &card) const
    {
        QStringList lines = card.split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("REV"));
        });
        return lines.join(QLatin1Char('\n'));
    }

    /// Replaces the card by @p card from another process; false when that failed.
    Q_INVOKABLE bool write(const QString &card) const
    {
        const QString staged = m_data.filePath(QStringLiteral("staged.vcf"));
        QFile file(staged);
        const QByteArray bytes = card.toUtf8();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            return false;
        }
        file.close();
        return QProcess::execute(QStringLiteral("cp"), {staged, cardPath()}) == 0 && read() == card;
    }

public Q_SLOTS:
    void applicationAvailable()
    {
        QDir().mkpath(m_data.filePath(QStringLiteral("sorevanvcard/book")));
        for (const auto &[name, card] : {std::pair {"ada.vcf", adaCard}, std::pair {"babbage.vcf", babbageCard}}) {
            QFile file(m_data.filePath(QStringLiteral("sorevanvcard/book/") + QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size()) {
                qFatal("cannot write the test card %s", qPrintable(file.fileName()));
            }
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral(SOREVAN_BUILD_QML_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("secondWriter"), this);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_quickconflict, Setup)

#include "tst_quickconflict.moc"
