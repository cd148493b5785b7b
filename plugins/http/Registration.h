#pragma once

// Self-registration of the processor as a plug-in:
// HKLM\SOFTWARE\Torlesk\PlugIns\{CLSID}, default value the description, and
// its InprocServer32 subkey, default value the module path.

#include <platform/com.h>

namespace vxhttp {

// pModuleAddress: any address inside the module, to find its path.
HRESULT RegisterPlugIn(REFCLSID clsid, const char* pszDescription, const void* pModuleAddress);
HRESULT UnregisterPlugIn(REFCLSID clsid);

} // namespace vxhttp
