#include "plugins/http/CodecList.h"

#include <platform/registry.h>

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

} // namespace

std::string ReadCodecList() {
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

} // namespace vxhttp
