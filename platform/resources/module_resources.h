#pragma once

// The resources the modules of the process registered, found by module
// handle. Each language's script is parsed at the first look and kept.

#include "com/module_cache.h"
#include "resources/resource_script.h"

#include <platform/resources.h>

#include <mutex>

namespace platform {

class ModuleResourceTable {
public:
    explicit ModuleResourceTable(const ModuleResources* resources) : m_resources(resources) {}

    const ModuleResources* Resources() const { return m_resources; }
    // The script of the language (the English one when the language has
    // none), or null when the module has no script.
    const ResourceScript* Script(LANGID language);
    // The blob of a picture or custom type, or null.
    const ResourceBlob* Find(const std::string& type, UINT id) const;
    // The module that holds the resources, looked up once. It asks the
    // dynamic loader, so it runs without the registry's lock: a module being
    // loaded holds the loader's lock while it registers.
    const LoadedModule* Module();

private:
    const ModuleResources* m_resources;
    std::once_flag m_moduleOnce;
    const LoadedModule* m_module = nullptr;
    std::map<LANGID, std::optional<ResourceScript>> m_scripts;
};

// The table of the module (null: the program), or null with the last error
// ERROR_RESOURCE_DATA_NOT_FOUND. Tables live as long as the process.
ModuleResourceTable* ResourceTableOf(HINSTANCE hInstance);

// The blob behind a handle that LoadIconA or LoadBitmapA gave, or null.
const ResourceBlob* KnownImageBlob(const void* handle);

} // namespace platform
