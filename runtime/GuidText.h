#pragma once

// GUIDs in their registry form as narrow text, for registry paths.

#include <platform/com.h>
#include <platform/cstring.h>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
CString GuidToRegistryText(REFGUID guid);
// The GUID of a registry-form text (either case); false and GUID_NULL otherwise.
bool GuidFromRegistryText(const char* pszText, GUID* pGuid);
