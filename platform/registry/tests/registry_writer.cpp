// A process that writes and reads back the same keys as its siblings, for
// the test of several processes sharing a hive. Usage: registry_writer
// <letter> <iterations>. Exits 0 when every read gave one writer's whole
// value, 3 on a torn or foreign value, 2 on a failed call.

#include <platform/registry.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kFill = 2000;

bool Consistent(const std::string& data) {
    if (data.size() <= kFill + 1 || (data[0] != 'A' && data[0] != 'B'))
        return false;
    return data.find_first_not_of(data[0]) == kFill && data[kFill] == ':';
}

int Fail(const char* what, LSTATUS result) {
    std::fprintf(stderr, "registry_writer: %s failed with %d\n", what, static_cast<int>(result));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const char letter = argv[1][0];
    const int iterations = std::atoi(argv[2]);

    // One handle held for the whole run, another opened each time.
    HKEY kept = nullptr;
    if (LSTATUS r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &kept, nullptr))
        return Fail("RegCreateKeyExA", r);
    for (int i = 0; i < iterations; ++i) {
        const std::string data = std::string(kFill, letter) + ":" + std::to_string(i);
        if (LSTATUS r =
                RegSetValueExA(kept, "Data", 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())))
            return Fail("RegSetValueExA", r);

        HKEY fresh = nullptr;
        const std::string sub = std::string("SOFTWARE\\Shared\\Sub") + letter + "\\" + std::to_string(i % 5);
        if (LSTATUS r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                        nullptr, &fresh, nullptr))
            return Fail("RegCreateKeyExA sub", r);
        const DWORD counter = static_cast<DWORD>(letter) << 24 | static_cast<DWORD>(i);
        RegSetValueExA(fresh, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&counter),
                       sizeof(counter));
        RegCloseKey(fresh);
        if (i % 10 == 9) {
            if (LSTATUS r = SHDeleteKeyA(kept, (std::string("Sub") + letter).c_str()))
                return Fail("SHDeleteKeyA", r);
        }

        DWORD size = 0;
        if (LSTATUS r = RegQueryValueExA(kept, "Data", nullptr, nullptr, nullptr, &size))
            return Fail("RegQueryValueExA", r);
        std::string read(size + 64, '\0');
        size = static_cast<DWORD>(read.size());
        if (LSTATUS r =
                RegQueryValueExA(kept, "Data", nullptr, nullptr, reinterpret_cast<BYTE*>(read.data()), &size))
            return Fail("RegQueryValueExA", r);
        read.resize(size);
        if (!Consistent(read)) {
            std::fprintf(stderr, "registry_writer: torn value of %zu bytes\n", read.size());
            return 3;
        }
    }
    RegCloseKey(kept);
    return 0;
}
