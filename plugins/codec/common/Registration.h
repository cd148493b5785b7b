#pragma once

// Self-registration of a codec engine: the plug-in key with the module path
// (HKLM\SOFTWARE\Torlesk\PlugIns\{CLSID}) and its entry in the codec table
// (HKLM\SOFTWARE\Torlesk\CODEC\{CLSID}).

#include <platform/com.h>

#include <string>
#include <vector>

namespace vxcodec {

struct TypeEntry {
    const char* name; // lower case, at most 15 characters
    DWORD type;
    DWORD flags;
};

struct EngineRegistration {
    CLSID clsid;
    const char* description;
    DWORD codec;
    bool universal;
    DWORD universalFlags;
    std::vector<TypeEntry> mimeTypes;
    std::vector<TypeEntry> extensions;
};

// pModuleAddress: any address inside the module, to find its path.
HRESULT RegisterEngine(const EngineRegistration& registration, const void* pModuleAddress);
HRESULT UnregisterEngine(REFCLSID clsid);

} // namespace vxcodec
