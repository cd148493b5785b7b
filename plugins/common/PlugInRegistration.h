#pragma once

// Self-registration of a reference plug-in: HKLM\SOFTWARE\Torlesk\PlugIns\{CLSID},
// default value the description, and its InprocServer32 subkey, default value
// the module path, where VPGetClassObject finds the module.

#include <platform/com.h>

#include <string>

namespace vxplugin {

// The plug-in key of a class: SOFTWARE\Torlesk\PlugIns\{CLSID}.
std::string PlugInKey(REFCLSID clsid);

// pModuleAddress: any address inside the module, to find its path.
HRESULT RegisterPlugIn(REFCLSID clsid, const char* pszDescription, const void* pModuleAddress);
HRESULT UnregisterPlugIn(REFCLSID clsid);

} // namespace vxplugin
