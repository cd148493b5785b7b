#pragma once

// The process-wide table of loaded modules behind HMODULE. A module, once
// loaded, stays loaded until the process ends, so its record (and the HMODULE
// that points at it) stays valid.

#include "com/system_modules.h"

#include <platform/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

struct LoadedModule {
    void* handle; // from dlopen; null for a system module
    std::string path;
    const SystemModule* system = nullptr; // a built-in system library
};

class ModuleCache {
public:
    static ModuleCache& Instance();

    // dlopen with RTLD_NOW | RTLD_LOCAL; nullptr with the loader's message.
    LoadedModule* Load(const std::string& name, std::string& error);
    // The record of a built-in system library, made at its first load.
    LoadedModule* LoadSystem(const SystemModule& module);
    // A module already in the process, without loading it.
    LoadedModule* Find(const std::string& name);
    // The module holding the address, or nullptr.
    LoadedModule* FromAddress(const void* address);
    LoadedModule* Program();
    bool IsKnown(const LoadedModule* module);

private:
    LoadedModule* Record(void* handle);

    // dlopen and the reading of the loader's record of a module (its path)
    // go one at a time: the loader orders them with a lock of its own, which
    // the thread sanitizer cannot see, so two threads loading one module at
    // once (a browser's first connections) looked like a race. The loader
    // serialises them anyway. Recursive: a module's initialisers may load
    // another module.
    std::recursive_mutex m_loadMutex;
    std::mutex m_mutex;
    std::map<const void*, std::unique_ptr<LoadedModule>> m_modules; // by dlopen handle or system module
};

inline HMODULE ToHandle(LoadedModule* module) {
    return reinterpret_cast<HMODULE>(module);
}
inline LoadedModule* FromHandle(HMODULE module) {
    return reinterpret_cast<LoadedModule*>(module);
}

} // namespace platform
