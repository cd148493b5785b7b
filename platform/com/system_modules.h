#pragma once

// The system libraries that programs load by name at run time to find
// optional functions (the process-status, kernel, internet and dial-up
// libraries). They are built into the platform: LoadLibraryA of such a name
// gives a module whose GetProcAddress finds the platform's own functions.
// A test can hide a library, or one of its functions, to reach the paths of
// a system that lacks it.

#include <platform/com.h>

#include <string_view>

namespace platform {

struct SystemFunction {
    const char* name;
    FARPROC address;
};

struct SystemModule {
    const char* name; // as the system spells it, e.g. "wininet.dll"
    const SystemFunction* functions;
    size_t count;
};

// The system module that name stands for (without regard to case, with or
// without ".dll", never with a folder), or nullptr when none does or it is
// hidden.
const SystemModule* FindSystemModule(std::string_view name);
// The function's address, or nullptr when the module lacks it or it is
// hidden. Names compare exactly, as exports do.
FARPROC FindSystemFunction(const SystemModule& module, std::string_view name);

} // namespace platform
