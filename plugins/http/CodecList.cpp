#include "plugins/http/CodecList.h"

#include <platform/registry.h>

#include <mutex>
#include <optional>
#include <set>

namespace vxhttp {

namespace {

constexpr char kCodecTable[] = "SOFTWARE\\Torlesk\\CODEC";

struct Key {
    HKEY handle = nullptr;
    ~Key() {
        if (handle)
            RegCloseKey(handle);
    }
};

std::string ReadCodecTable() {
    Key table;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCodecTable, 0, KEY_READ, &table.handle) != ERROR_SUCCESS)
        return {};
    std::set<DWORD> codecs;
    for (DWORD index = 0;; ++index) {
        char name[40] = {};
        DWORD cchName = sizeof name;
        const LSTATUS status =
            RegEnumKeyExA(table.handle, index, name, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        Key engine;
        if (status != ERROR_SUCCESS ||
            RegOpenKeyExA(table.handle, name, 0, KEY_READ, &engine.handle) != ERROR_SUCCESS)
            continue;
        DWORD codec = 0, type = 0, size = sizeof codec;
        if (RegQueryValueExA(engine.handle, "CodecID", nullptr, &type, reinterpret_cast<BYTE*>(&codec),
                             &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof codec && codec != 0)
            codecs.insert(codec);
    }
    std::string list;
    for (DWORD codec : codecs)
        list += (list.empty() ? "" : ", ") + std::to_string(codec);
    return list;
}

} // namespace

// Every request to the accelerator server names the list, and reading the
// table costs a registry read per engine where asking whether the machine
// hive changed costs one: the list is kept while the hive is unchanged, and
// any change, by this process or another, makes it be read again.
std::string ReadCodecList() {
    static std::mutex s_lock;
    static std::optional<ULONGLONG> s_changeCount;
    static std::string s_list;
    ULONGLONG changeCount = 0;
    if (VxRegChangeCount(HKEY_LOCAL_MACHINE, &changeCount) != ERROR_SUCCESS)
        return ReadCodecTable();
    std::lock_guard lock(s_lock);
    if (s_changeCount != changeCount) {
        // Read after the count: a change meanwhile moves it for the next call.
        s_list = ReadCodecTable();
        s_changeCount = changeCount;
    }
    return s_list;
}

} // namespace vxhttp
