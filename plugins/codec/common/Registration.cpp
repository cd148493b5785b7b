/*
 * Writes and removes a codec engine's entry in the machine-wide registry table. The engine's own
 * key holds its codec number and optional lossy mark, and subkeys below it list the MIME types and
 * extensions it takes, each with a type and flags. The first key or value that cannot be written
 * ends the registration with false.
 */
#include "plugins/codec/common/Registration.h"

#include <platform/registry.h>

#include <string>

namespace vxcodec {

namespace {

// Owns one registry key, created if missing and closed on destruction. Copying is disabled because
// two owners would close the same handle twice.
class Key {
public:
    // A failure is not reported here; it shows up as false from SetNumber.
    Key(HKEY parent, const std::string& path) {
        m_ok = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                               nullptr) == ERROR_SUCCESS;
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (m_ok)
            RegCloseKey(m_key);
    }
    bool SetNumber(const char* name, DWORD value) {
        return m_ok && RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                      sizeof value) == ERROR_SUCCESS;
    }
    bool Ok() const { return m_ok; }

private:
    HKEY m_key = nullptr;
    bool m_ok = false;
};

const char kCodecs[] = "SOFTWARE\\Torlesk\\CODEC\\";
const char kFlags[] = "Developer Defined Internal Flags";
const char kType[] = "Developer Defined Internal Type";

bool RegisterTypes(const std::string& engineKey, const char* group, const std::vector<TypeEntry>& types) {
    for (const TypeEntry& entry : types) {
        // Each entry is a subkey of its own, such as the group "Implemented Extension Types" with
        // "htm" below it. Missing parent keys are created along the way.
        Key key(HKEY_LOCAL_MACHINE, engineKey + "\\" + group + "\\" + entry.name);
        if (!key.SetNumber(kType, entry.type) || !key.SetNumber(kFlags, entry.flags))
            return false;
    }
    return true;
}

} // namespace

bool RegisterCodecEntry(const EngineRegistration& registration) {
    const std::string engineKey = kCodecs + vxplugin::RegistryForm(registration.clsid);
    Key engine(HKEY_LOCAL_MACHINE, engineKey);
    if (!engine.SetNumber("CodecID", registration.codec))
        return false;
    // The value is written only for lossy engines; for the others it is simply not set.
    if (registration.lossy && !engine.SetNumber("Lossy", 1))
        return false;
    if (registration.universal) {
        Key universal(HKEY_LOCAL_MACHINE, engineKey + "\\Implemented Universal Engine");
        if (!universal.SetNumber(kFlags, registration.universalFlags))
            return false;
    }
    return RegisterTypes(engineKey, "Implemented MIME Types", registration.mimeTypes) &&
           RegisterTypes(engineKey, "Implemented Extension Types", registration.extensions);
}

void UnregisterCodecEntry(REFCLSID clsid) {
    // Removes the engine's key with everything below it, so the type subkeys need no separate
    // cleanup.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kCodecs + vxplugin::RegistryForm(clsid)).c_str());
}

} // namespace vxcodec
