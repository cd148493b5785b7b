#pragma once

// The module of a codec engine: one engine class, registered as a plug-in
// (HKLM\SOFTWARE\Torlesk\PlugIns\{CLSID}) and in the codec table
// (HKLM\SOFTWARE\Torlesk\CODEC\{CLSID}).

#include "pluginmodule/PlugInModule.h"

#include <platform/com.h>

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
    // Its output decodes to something else than its input (value `Lossy`):
    // the system never gives it bytes that must arrive intact.
    bool lossy;
    std::vector<TypeEntry> mimeTypes;
    std::vector<TypeEntry> extensions;
};

// The engine's entry in the codec table; false when a key or value cannot
// be written.
bool RegisterCodecEntry(const EngineRegistration& registration);
void UnregisterCodecEntry(REFCLSID clsid);

// The module description of an engine module: it hands out new TEngine
// objects, and its registration adds the codec table entry.
template <class TEngine> vxplugin::PlugInModule EngineModule(const EngineRegistration& registration) {
    const CLSID clsid = registration.clsid;
    return {.classes = {{clsid, registration.description, vxplugin::CreateObject<TEngine>}},
            .registerMore = [registration] { return RegisterCodecEntry(registration); },
            .unregisterMore = [clsid] { UnregisterCodecEntry(clsid); }};
}

} // namespace vxcodec
