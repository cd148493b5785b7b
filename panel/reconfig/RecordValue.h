#pragma once

// Copying one value between records with its presence, so that a value the
// program never had is never given to it: a present source value is set in
// the target and written at its next write pass (also when the target's
// member already equals it, since the target's key may lack it), an absent
// one is deleted from the target's key at once.

#include "runtime/RegistrySettings.h"

template <class T>
void CopyValue(CRegistrySettings& target, LPCSTR pszName, const T& source, BOOL bSourcePresent, T& member,
               BOOL& bPresent, BOOL& bChanged) {
    if (bSourcePresent) {
        member = source;
        bChanged = TRUE;
        return;
    }
    target.DeleteValue(pszName, &bPresent);
    member = T();
    bChanged = FALSE;
}
