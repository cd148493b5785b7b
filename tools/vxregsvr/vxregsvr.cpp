// vxregsvr: registers a module through its own DllRegisterServer export, or
// unregisters it through DllUnregisterServer.
//
//     vxregsvr [/s] module.so       register
//     vxregsvr [/s] /u module.so    unregister
//
// Exit status: 0 done, 1 bad arguments, 3 the module did not load, 4 it has
// no such export, 5 the export failed. /s prints nothing.
#include <platform/com.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vxregsvr [/s] [/u] module\n");
    return 1;
}

bool IsOption(const char* arg, char letter) {
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') &&
           arg[2] == 0;
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], 'u'))
            unregister = true;
        else if (IsOption(argv[i], 's'))
            silent = true;
        else if (!module)
            module = argv[i];
        else
            return Usage();
    }
    if (!module)
        return Usage();

    const char* exportName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    HMODULE handle = LoadLibraryA(module);
    if (!handle) {
        if (!silent)
            std::fprintf(stderr, "vxregsvr: %s: cannot load the module (error %u)\n", module, GetLastError());
        return 3;
    }
    auto entry = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(handle, exportName));
    if (!entry) {
        if (!silent)
            std::fprintf(stderr, "vxregsvr: %s: no export %s\n", module, exportName);
        return 4;
    }
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        if (!silent)
            std::fprintf(stderr, "vxregsvr: %s: %s failed (0x%08X)\n", module, exportName,
                         static_cast<unsigned>(hr));
        return 5;
    }
    if (!silent)
        std::printf("vxregsvr: %s: %s succeeded\n", module, exportName);
    return 0;
}
