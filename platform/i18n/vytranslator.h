#ifndef SOREVAN_VYTRANSLATOR_H
#define SOREVAN_VYTRANSLATOR_H

#include "lx6i18n_export.h"

#include <QTranslator>

#include <memory>

class VyTranslatorPrivate;

/**
 * Answers Qt's translation requests (tr(), QCoreApplication::translate(),
 * QML's qsTr()) from the gettext catalogue of one domain, so that a program
 * written with Qt's functions is translated by the same catalogues and the
 * same layer as the libraries.
 *
 * The disambiguation of a request is the message's context (msgctxt); the
 * class context Qt passes is not, since gettext's extraction does not know
 * it. A request with a count (n >= 0) takes the catalogue's plural form for
 * n; the catalogue entry carries the source text as msgid and msgid_plural,
 * and Qt replaces %n afterwards. A text the catalogue lacks is left to Qt
 * (the next translator, or the source text).
 *
 * @code
 * QApplication app(argc, argv);
 * VyTranslator translator("sorevan-contacts");
 * QCoreApplication::installTranslator(&translator);
 * @endcode
 */
class LX6I18N_EXPORT VyTranslator : public QTranslator
{
    Q_OBJECT
public:
    /// A translator for the catalogue @p domain (e.g. "sorevan-contacts").
    explicit VyTranslator(const QByteArray &domain, QObject *parent = nullptr);
    ~VyTranslator() override;

    /// The catalogue's domain.
    QByteArray domain() const;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr, int n = -1) const override;
    /// False: whether the catalogue has a text is known only when it is asked for.
    bool isEmpty() const override;

private:
    std::unique_ptr<VyTranslatorPrivate> const d;
};

#endif
