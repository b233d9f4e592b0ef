#ifndef SOREVAN_SOREVAN_CONTACTS_APPSETUP_H
#define SOREVAN_SOREVAN_CONTACTS_APPSETUP_H

#include <QIcon>
#include <QString>

/**
 * Points the framework at @p dataDir (vCards in DIR/sorevanvcard, the
 * persons database in DIR/sorevan): must run before anything asks for the
 * data location. False, with a message in @p error, when DIR is no directory.
 */
bool useDataDirectory(const QString &dataDir, QString *error);

/// Picks an installed icon theme when the platform names none (offscreen, bare X11 sessions).
void ensureIconTheme();

/// The application's icon: the theme's "sorevan-contacts" or address book icon, else one drawn here.
QIcon applicationIcon();

#endif
