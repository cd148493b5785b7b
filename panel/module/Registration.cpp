/*
 * Builds one table of registry values and writes it row by row, while removal works from key names
 * alone. RegisterPanelClasses stops at the first row that fails and leaves the earlier rows
 * written. Both paths take the class keys from the same constants and ClassKey, so a key renamed
 * there is renamed for registration and removal together.
 */
#include "panel/module/Registration.h"

#include "panel/VxPanelLib.h"
#include "runtime/GuidText.h"

#include <platform/registry.h>

#include <vector>

namespace {

constexpr char kDescription[] = "AuthUI Class";
constexpr char kProgID[] = "AuthDlg.AuthUI.1";
constexpr char kVersionIndependentProgID[] = "AuthDlg.AuthUI";

// One row of the table. Write reads strText only for REG_SZ and dwValue only for REG_DWORD, so the
// other field is just a filler.
struct SRegistryValue {
    HKEY hRoot;
    std::string strKey;
    const char* pszName; // null: the key's default value; with dwType REG_NONE only the key is made
    DWORD dwType;        // REG_SZ, REG_DWORD or REG_NONE
    std::string strText;
    DWORD dwValue;
};

std::string ClassKey() {
    return std::string("CLSID\\") + GuidToRegistryText(CLSID_AuthUI).GetString();
}

// The rows are written in this order. The machine-wide SavePasswd row is last, so a failure there
// comes after the class keys are complete.
std::vector<SRegistryValue> RegistryValues(const std::string& strModulePath) {
    const std::string strClsid = GuidToRegistryText(CLSID_AuthUI).str();
    const std::string strClassKey = ClassKey();
    const std::string strProgKey = kProgID;
    const std::string strIndependentKey = kVersionIndependentProgID;
    return {
        {HKEY_CLASSES_ROOT, strProgKey, nullptr, REG_SZ, kDescription, 0},
        {HKEY_CLASSES_ROOT, strProgKey + "\\CLSID", nullptr, REG_SZ, strClsid, 0},
        {HKEY_CLASSES_ROOT, strIndependentKey, nullptr, REG_SZ, kDescription, 0},
        {HKEY_CLASSES_ROOT, strIndependentKey + "\\CLSID", nullptr, REG_SZ, strClsid, 0},
        {HKEY_CLASSES_ROOT, strIndependentKey + "\\CurVer", nullptr, REG_SZ, kProgID, 0},
        {HKEY_CLASSES_ROOT, strClassKey, nullptr, REG_SZ, kDescription, 0},
        {HKEY_CLASSES_ROOT, strClassKey + "\\ProgID", nullptr, REG_SZ, kProgID, 0},
        {HKEY_CLASSES_ROOT, strClassKey + "\\VersionIndependentProgID", nullptr, REG_SZ,
         kVersionIndependentProgID, 0},
        {HKEY_CLASSES_ROOT, strClassKey + "\\Programmable", nullptr, REG_NONE, "", 0},
        {HKEY_CLASSES_ROOT, strClassKey + "\\InprocServer32", nullptr, REG_SZ, strModulePath, 0},
        {HKEY_CLASSES_ROOT, strClassKey + "\\InprocServer32", "ThreadingModel", REG_SZ, "Both", 0},
        {HKEY_CLASSES_ROOT, strClassKey + "\\TypeLib", nullptr, REG_SZ,
         GuidToRegistryText(LIBID_VxPanelLib).str(), 0},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth", "SavePasswd", REG_DWORD, "", 1},
    };
}

// Creating a key also opens an existing one and makes missing parents, so no row depends on an
// earlier one and registering again overwrites the old values.
bool Write(const SRegistryValue& value) {
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(value.hRoot, value.strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LSTATUS status = ERROR_SUCCESS;
    // The size passed for text includes the terminating null: "AuthUI Class" has 12 characters and
    // is stored as 13 bytes. A REG_NONE row skips both branches and succeeds once its key exists.
    if (value.dwType == REG_SZ)
        status = RegSetValueExA(hKey, value.pszName, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.strText.c_str()),
                                static_cast<DWORD>(value.strText.size() + 1));
    else if (value.dwType == REG_DWORD)
        status = RegSetValueExA(hKey, value.pszName, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value.dwValue), sizeof(value.dwValue));
    // Closed before the status is looked at, so a failed write does not leak the handle.
    RegCloseKey(hKey);
    return status == ERROR_SUCCESS;
}

} // namespace

HRESULT RegisterPanelClasses(const std::string& strModulePath) {
    for (const SRegistryValue& value : RegistryValues(strModulePath)) {
        if (!Write(value))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterPanelClasses() {
    // The result of each deletion is ignored, so a key that is already gone does not keep the
    // others from being removed.
    for (const std::string& strKey :
         {std::string(kProgID), std::string(kVersionIndependentProgID), ClassKey()})
        RegDeleteTreeA(HKEY_CLASSES_ROOT, strKey.c_str());
    return S_OK;
}
