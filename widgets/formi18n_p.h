#ifndef SOREVAN_FORMI18N_P_H
#define SOREVAN_FORMI18N_P_H

// Designer forms of this library translate their texts through the
// library's catalogue; uic is told to call this function for them.

#include <vyi18n.h>

inline QString tr2vyi18n(const char *text, const char *comment = nullptr)
{
    if (comment && *comment) {
        return vyi18ndc("sorevan6", comment, text);
    }
    return vyi18nd("sorevan6", text);
}

#endif
