#ifndef SOREVAN_TEST_VCARDLOADHOLD_H
#define SOREVAN_TEST_VCARDLOADHOLD_H

// Holding the vCard source's background load between its last read and the
// handover, where the changes a test makes must fall. The plugin of a build
// with tests offers the seam; the test reaches it in the plugin already
// loaded into its process.

#include <QLibrary>

namespace TestSupport
{
/// Called on the loader with the number of files it read; the handover waits until it returns.
using VCardLoadHold = void (*)(qint64 filesRead);

/// Installs @p hold (null removes it); false when the build's vCard plugin offers no seam.
inline bool setVCardLoadHold(VCardLoadHold hold)
{
    QLibrary plugin(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR "/sorevan/datasource/SorevanVCard"));
    const auto set = reinterpret_cast<void (*)(VCardLoadHold)>(plugin.resolve("sorevanVCardSetLoadHold"));
    if (!set) {
        return false;
    }
    set(hold);
    return true;
}
}

#endif
