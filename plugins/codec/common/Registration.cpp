#include "Registration.h"

#include <platform/registry.h>

#include <cstring>

namespace vxcodec {

namespace {

std::string GuidText(REFGUID guid) {
    OLECHAR wide[CHARS_IN_GUID];
    StringFromGUID2(guid, wide, CHARS_IN_GUID);
    return std::string(wide, wide + CHARS_IN_GUID - 1);
}

class Key {
public:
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
    bool SetText(const char* name, const std::string& text) {
        return m_ok && RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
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

const char kPlugIns[] = "SOFTWARE\\Torlesk\\PlugIns\\";
const char kCodecs[] = "SOFTWARE\\Torlesk\\CODEC\\";
const char kFlags[] = "Developer Defined Internal Flags";
const char kType[] = "Developer Defined Internal Type";

bool RegisterTypes(const std::string& engineKey, const char* group, const std::vector<TypeEntry>& types) {
    for (const TypeEntry& entry : types) {
        Key key(HKEY_LOCAL_MACHINE, engineKey + "\\" + group + "\\" + entry.name);
        if (!key.SetNumber(kType, entry.type) || !key.SetNumber(kFlags, entry.flags))
            return false;
    }
    return true;
}

} // namespace

HRESULT RegisterEngine(const EngineRegistration& registration, const void* pModuleAddress) {
    HMODULE self = nullptr;
    char path[MAX_PATH] = {};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR>(pModuleAddress),
                            &self))
        return SELFREG_E_CLASS;
    const DWORD length = GetModuleFileNameA(self, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return SELFREG_E_CLASS;

    const std::string clsid = GuidText(registration.clsid);
    Key plugIn(HKEY_LOCAL_MACHINE, kPlugIns + clsid);
    Key server(HKEY_LOCAL_MACHINE, kPlugIns + clsid + "\\InprocServer32");
    if (!plugIn.SetText(nullptr, registration.description) || !server.SetText(nullptr, path))
        return SELFREG_E_CLASS;

    const std::string engineKey = kCodecs + clsid;
    Key engine(HKEY_LOCAL_MACHINE, engineKey);
    if (!engine.SetNumber("CodecID", registration.codec))
        return SELFREG_E_CLASS;
    if (registration.universal) {
        Key universal(HKEY_LOCAL_MACHINE, engineKey + "\\Implemented Universal Engine");
        if (!universal.SetNumber(kFlags, registration.universalFlags))
            return SELFREG_E_CLASS;
    }
    if (!RegisterTypes(engineKey, "Implemented MIME Types", registration.mimeTypes) ||
        !RegisterTypes(engineKey, "Implemented Extension Types", registration.extensions))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterEngine(REFCLSID clsid) {
    const std::string text = GuidText(clsid);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kCodecs + text).c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kPlugIns + text).c_str());
    return S_OK;
}

} // namespace vxcodec
