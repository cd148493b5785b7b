/*
 * Keeps one record for each module, keyed by its dlopen handle or, for a built-in library, by the
 * address of its descriptor. Load, Program and the search for ordinary modules end in Record,
 * which makes the record when it first meets a handle; FromAddress turns an address into a path
 * and searches for that. Load and Find take m_loadMutex before m_mutex, and new code must keep
 * that order.
 */
#include "com/module_cache.h"

#include <dlfcn.h>
#include <filesystem>
#include <link.h>

namespace platform {

namespace {

std::string ProgramPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// The loader gives the main program an empty name, so its path comes from /proc instead. When the
// path cannot be made canonical, the loader's own spelling is kept.
std::string PathOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
        return ProgramPath();
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(map->l_name, ec);
    return ec ? std::string(map->l_name) : full.string();
}

} // namespace

ModuleCache& ModuleCache::Instance() {
    static ModuleCache cache;
    return cache;
}

LoadedModule* ModuleCache::Record(void* handle) {
    std::lock_guard lock(m_mutex);
    // A new key gets an empty pointer, which marks a record still to be made. dlopen returns the
    // same handle for a module it already has, so loading twice gives the same record.
    auto& slot = m_modules[handle];
    if (!slot)
        slot = std::make_unique<LoadedModule>(LoadedModule{handle, PathOf(handle)});
    return slot.get();
}

LoadedModule* ModuleCache::Load(const std::string& name, std::string& error) {
    const std::lock_guard load(m_loadMutex);
    // The handle is never closed, which keeps the module, and so its record, good to the end of
    // the process.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        error = message ? message : "dlopen failed";
        return nullptr;
    }
    return Record(handle);
}

LoadedModule* ModuleCache::LoadSystem(const SystemModule& module) {
    std::lock_guard lock(m_mutex);
    auto& slot = m_modules[&module];
    if (!slot)
        slot = std::make_unique<LoadedModule>(LoadedModule{nullptr, module.name, &module});
    return slot.get();
}

LoadedModule* ModuleCache::Find(const std::string& name) {
    // A built-in library counts as present only once LoadSystem has made its record.
    if (const SystemModule* module = FindSystemModule(name)) {
        std::lock_guard lock(m_mutex);
        const auto it = m_modules.find(module);
        return it == m_modules.end() ? nullptr : it->second.get();
    }
    const std::lock_guard load(m_loadMutex);
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) {
        // Reading the error also clears it, so this expected miss does not surface in a later
        // dlerror.
        dlerror();
        return nullptr;
    }
    LoadedModule* module = Record(handle);
    dlclose(handle); // only balances the NOLOAD reference
    return module;
}

LoadedModule* ModuleCache::FromAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return nullptr;
    if (LoadedModule* module = Find(info.dli_fname))
        return module;
    // The program itself is not found by its path.
    std::error_code ec;
    return std::filesystem::equivalent(info.dli_fname, ProgramPath(), ec) ? Program() : nullptr;
}

LoadedModule* ModuleCache::Program() {
    // A null name asks the loader for the main program.
    void* handle = dlopen(nullptr, RTLD_NOW);
    return handle ? Record(handle) : nullptr;
}

// Compares addresses without following the pointer, so a value that was never a module can be
// asked about too.
bool ModuleCache::IsKnown(const LoadedModule* module) {
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, record] : m_modules)
        if (record.get() == module)
            return true;
    return false;
}

} // namespace platform
