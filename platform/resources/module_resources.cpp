/*
 * Keeps one process-wide list of resource tables, one per registration, and answers lookups on it
 * by module handle, by language or by blob address. Registration only stores the pointer to the
 * module's resources; finding the owning module and parsing scripts wait until someone asks. One
 * mutex guards the list and the parsed scripts, but module lookups run outside it.
 */
#include "resources/module_resources.h"

#include "com/module_cache.h"

#include <cstdio>
#include <list>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// A local static is built at its first use, so registration works whichever translation unit is
// initialised first.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Registered when modules load (static initialisation); modules stay loaded,
// so every table lives as long as the process.
std::list<ModuleResourceTable>& Tables() {
    static std::list<ModuleResourceTable> tables;
    return tables;
}

} // namespace

const ResourceScript* ModuleResourceTable::Script(LANGID language) {
    std::lock_guard lock(RegistryMutex());
    for (const LANGID wanted : {language, static_cast<LANGID>(VX_LANGID_ENGLISH)}) {
        // A script that failed to parse leaves an empty slot, which is passed over here, so the
        // next call parses it again.
        if (auto it = m_scripts.find(wanted); it != m_scripts.end() && it->second)
            return &*it->second;
        for (size_t i = 0; i < m_resources->count; ++i) {
            const ResourceBlob& blob = m_resources->blobs[i];
            // For a SCRIPT blob the id is the language.
            if (std::string_view(blob.type) != "SCRIPT" || blob.id != wanted)
                continue;
            std::string error;
            auto& slot = m_scripts[wanted];
            slot = ParseResourceScript({reinterpret_cast<const char*>(blob.data), blob.size}, error);
            if (!slot) // the compiler checked it, so only a damaged build gets here
                std::fprintf(stderr, "resources: a damaged script: %s\n", error.c_str());
            else
                return &*slot;
        }
    }
    return nullptr;
}

const ResourceBlob* ModuleResourceTable::Find(const std::string& type, UINT id) const {
    for (size_t i = 0; i < m_resources->count; ++i) {
        const ResourceBlob& blob = m_resources->blobs[i];
        if (blob.id == id && type == blob.type)
            return &blob;
    }
    return nullptr;
}

const LoadedModule* ModuleResourceTable::Module() {
    // Not at registration: the module is still being loaded then.
    std::call_once(m_moduleOnce, [this] { m_module = ModuleCache::Instance().FromAddress(m_resources); });
    return m_module;
}

ModuleResourceTable* ResourceTableOf(HINSTANCE hInstance) {
    // If no module is found, wanted is null and the loop below matches nothing, not even a table
    // whose own module is unknown.
    const LoadedModule* wanted = hInstance ? FromHandle(hInstance) : ModuleCache::Instance().Program();
    std::vector<ModuleResourceTable*> tables;
    {
        std::lock_guard lock(RegistryMutex());
        for (ModuleResourceTable& table : Tables())
            tables.push_back(&table);
    }
    // Unlocked, see Module(); the list's elements never move.
    for (ModuleResourceTable* table : tables)
        if (wanted && table->Module() == wanted)
            return table;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
}

const ResourceBlob* KnownImageBlob(const void* handle) {
    std::lock_guard lock(RegistryMutex());
    for (const ModuleResourceTable& table : Tables()) {
        const ModuleResources* resources = table.Resources();
        for (size_t i = 0; i < resources->count; ++i) {
            const ResourceBlob& blob = resources->blobs[i];
            const std::string_view type = blob.type;
            // The handle is only compared, not dereferenced, so a pointer that is no blob gives
            // null.
            if (&blob == handle && (type == "ICON" || type == "BITMAP"))
                return &blob;
        }
    }
    return nullptr;
}

bool RegisterModuleResources(const ModuleResources* resources) {
    std::lock_guard lock(RegistryMutex());
    // Built in place because the once_flag makes a table impossible to copy or move.
    Tables().emplace_back(resources);
    return true;
}

} // namespace platform
