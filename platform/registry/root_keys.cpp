/*
 * Maps the predefined keys between their text names, their HKEY values and their places in a hive.
 * SplitRootKey takes a textual path apart into such a handle and a subkey, and ResolveKey turns a
 * handle, predefined or opened, into a hive and a key in it. HKEY_CLASSES_ROOT has no hive of its
 * own but lies inside the machine hive.
 */
#include "registry/root_keys.h"

#include <platform/reg_file.h>

namespace platform {
namespace {

// Both names must be spelled as FoldName returns them, since SplitRootKey compares them with
// folded text.
const struct {
    HKEY key;
    const char* name;
    const char* shortName;
} kRoots[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
};

// HKEY_CLASSES_ROOT's key in the machine hive.
const KeyPath& ClassesPath() {
    static const KeyPath path = {"SOFTWARE", "Classes"};
    return path;
}

} // namespace

bool SplitRootKey(std::string_view keyName, HKEY& root, std::string& subKey) {
    const size_t cut = keyName.find('\\');
    const std::string folded = FoldName(keyName.substr(0, cut));
    for (const auto& entry : kRoots) {
        if (folded == entry.name || folded == entry.shortName) {
            root = entry.key;
            // Without the npos test, cut + 1 would wrap to 0 and "HKLM" alone would give itself as
            // the subkey.
            subKey = cut == std::string_view::npos ? "" : keyName.substr(cut + 1);
            return true;
        }
    }
    return false;
}

const char* RootKeyName(HKEY root) {
    for (const auto& entry : kRoots)
        if (entry.key == root)
            return entry.name;
    return nullptr;
}

size_t RootKeyLevel(HKEY root) {
    if (root == HKEY_CURRENT_USER)
        return Hive::kUserLevel;
    // The two components of ClassesPath() lower the depth left below HKEY_CLASSES_ROOT from 510 to
    // 508.
    return Hive::kMachineLevel + (root == HKEY_CLASSES_ROOT ? ClassesPath().size() : 0);
}

bool IsPredefinedKey(HKEY handle) {
    return handle == HKEY_CLASSES_ROOT || handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE;
}

DWORD ResolveKey(HKEY handle, OpenedKey& key) {
    if (handle == HKEY_LOCAL_MACHINE || handle == HKEY_CURRENT_USER) {
        key = {handle == HKEY_LOCAL_MACHINE ? &Hive::Machine() : &Hive::User(), Hive::kRoot, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (handle == HKEY_CLASSES_ROOT) {
        Hive& machine = Hive::Machine();
        KeyId id = 0;
        DWORD result = machine.OpenKey(Hive::kRoot, ClassesPath(), id);
        // In a hive that cannot be written, the missing key is reported as ERROR_FILE_NOT_FOUND
        // and the caller's key stays untouched.
        if (result == ERROR_FILE_NOT_FOUND && machine.Writable()) {
            bool created = false;
            result = machine.CreateKey(Hive::kRoot, ClassesPath(), id, created);
        }
        if (result == ERROR_SUCCESS)
            key = {&machine, id, KEY_ALL_ACCESS};
        return result;
    }
    if (auto opened = KeyTable::Instance().Find(handle)) {
        key = *opened;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_HANDLE;
}

} // namespace platform
