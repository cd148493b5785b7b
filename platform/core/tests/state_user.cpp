// A process that uses each per-user file of the platform layer once, as any
// program of the system would, and prints one line per use: its name, 1 or 0
// for success, and the error. The state-directory tests run it in state roots
// that other users have laid out.
#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/windows.h>

#include <cstdio>

namespace {

void Report(const char* use, bool worked, DWORD error = GetLastError()) {
    std::printf("%s %d %u\n", use, worked ? 1 : 0, static_cast<unsigned>(worked ? 0 : error));
}

} // namespace

int main() {
    const bool atom = RegisterWindowMessageA("VxStateUser") != 0;
    Report("atom", atom);
    const bool event = CreateEventA(nullptr, TRUE, FALSE, "VxStateUser") != nullptr;
    Report("event", event);
    // Nothing to find: the look reads the window directory and tidies it.
    FindWindowA(nullptr, "VxStateUser");
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VxStateUser", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
    Report("user-hive", status == ERROR_SUCCESS, static_cast<DWORD>(status));
    return 0;
}
