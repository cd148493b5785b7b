#pragma once

// Finding the Windows Messaging "Internet Mail" service in a MAPI profile:
// the first section whose `001e300a` (REG_SZ or REG_EXPAND_SZ) is exactly
// "MINET.DLL" and that has a service UID `01023d0c` (REG_SZ, REG_EXPAND_SZ
// or REG_BINARY: MAPI stores it as binary) names the service's section: the
// UID's stored bytes, each as two lowercase hexadecimal digits. A section
// without a UID, or with one of another type, is passed over. The profile is
// only read.

#include <platform/cstring.h>
#include <platform/registry.h>

// The service section's name, or empty (also when a UID cannot be read).
CString FindInternetMailSection(HKEY hRoot, LPCSTR pszProfileKey);
