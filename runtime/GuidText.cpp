/*
 * Converts GUIDs to and from braced text by way of the wide-character COM functions.
 */
#include "runtime/GuidText.h"

#include <cstring>

CString GuidToRegistryText(REFGUID guid) {
    OLECHAR wide[CHARS_IN_GUID];
    StringFromGUID2(guid, wide, CHARS_IN_GUID);
    char narrow[CHARS_IN_GUID];
    // CHARS_IN_GUID counts the terminator, so the loop copies it too and narrow ends properly.
    for (int i = 0; i < CHARS_IN_GUID; ++i)
        narrow[i] = static_cast<char>(wide[i]); // the registry form is ASCII
    return narrow;
}

bool GuidFromRegistryText(const char* pszText, GUID* pGuid) {
    *pGuid = GUID_NULL;
    // The exact length is checked first because the loop below reads and writes a fixed number of
    // characters.
    if (!pszText || std::strlen(pszText) != CHARS_IN_GUID - 1)
        return false;
    OLECHAR wide[CHARS_IN_GUID];
    for (int i = 0; i < CHARS_IN_GUID; ++i)
        wide[i] = static_cast<unsigned char>(pszText[i]);
    return CLSIDFromString(wide, pGuid) == NOERROR;
}
