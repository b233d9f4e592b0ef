#ifndef SOREVAN_PERSONSECTIONS_H
#define SOREVAN_PERSONSECTIONS_H

#include <QLocale>
#include <QString>

#include <memory>

class PersonSectionsPrivate;

/**
 * The letter under which an address book files a name, as the locale's
 * alphabet has it: "Émile" under "E", "Łukasz" under "Ł" in Polish and
 * under "L" in English, "Ярослав" under "Я". Names that begin with no letter
 * (digits, symbols, an empty name) are filed under "#".
 *
 * The labels follow the order of the locale's collation, so a list sorted
 * that way shows each label once.
 */
class PersonSections
{
public:
    explicit PersonSections(const QLocale &locale = QLocale());
    ~PersonSections();

    QString labelFor(const QString &name) const;

private:
    Q_DISABLE_COPY(PersonSections)
    std::unique_ptr<PersonSectionsPrivate> const d;
};

#endif
