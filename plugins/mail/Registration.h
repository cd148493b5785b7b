#pragma once

// Self-registration of the processors as plug-ins:
// HKLM\SOFTWARE\Torlesk\PlugIns\{CLSID} (description) and its
// InprocServer32 key (the module path).

#include <platform/com.h>

namespace vxmail {

// pModuleAddress: any address inside the module, to find its path.
HRESULT RegisterPlugIn(REFCLSID clsid, const char* description, const void* pModuleAddress);
HRESULT UnregisterPlugIn(REFCLSID clsid);

} // namespace vxmail
