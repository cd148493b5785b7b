// LoadLibrary and its relatives on the dynamic loader.
#include "com/module_cache.h"

#include <platform/com.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

using platform::FromHandle;
using platform::LoadedModule;
using platform::ModuleCache;
using platform::ToHandle;

namespace {

// The handle is looked up before anything reads through it, so a made-up value ends in
// ERROR_INVALID_HANDLE and not in a bad memory access.
LoadedModule* KnownModule(HMODULE hModule) {
    LoadedModule* module = FromHandle(hModule);
    if (!module || !ModuleCache::Instance().IsKnown(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return module;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Built-in names are tried before the dynamic loader. A hidden one is not found here and goes
    // on to dlopen like any other name.
    if (const platform::SystemModule* system = platform::FindSystemModule(lpLibFileName))
        return ToHandle(ModuleCache::Instance().LoadSystem(*system));
    std::string error;
    // The loader's message is dropped; callers learn only that the module was not found.
    LoadedModule* module = ModuleCache::Instance().Load(lpLibFileName, error);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return ToHandle(module);
}

// The file handle and the flags have no effect.
HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE, DWORD) {
    return LoadLibraryA(lpLibFileName);
}

// Only checks the handle. Nothing is unloaded or counted, so function addresses and the handle
// itself stay usable afterwards.
BOOL FreeLibrary(HMODULE hLibModule) {
    return KnownModule(hLibModule) ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    LoadedModule* module = KnownModule(hModule);
    if (!module)
        return nullptr;
    if (!lpProcName) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Must come before dlsym: a built-in module has a null handle, which dlsym would take as a
    // search through the global symbols.
    if (module->system) {
        const FARPROC function = platform::FindSystemFunction(*module->system, lpProcName);
        if (!function)
            SetLastError(ERROR_PROC_NOT_FOUND);
        return function;
    }
    dlerror();
    void* symbol = dlsym(module->handle, lpProcName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// A null name means the program itself. Nothing is loaded, so a name not yet in the process fails.
HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    LoadedModule* module =
        lpModuleName ? ModuleCache::Instance().Find(lpModuleName) : ModuleCache::Instance().Program();
    if (!module)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return ToHandle(module);
}

// With the from-address flag, lpModuleName is an address inside some module and is not read as
// text. Other flags are ignored, and no reference is counted.
BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
    if (!phModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                    ? ToHandle(ModuleCache::Instance().FromAddress(lpModuleName))
                    : GetModuleHandleA(lpModuleName);
    if (!*phModule) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    LoadedModule* module = hModule ? KnownModule(hModule) : ModuleCache::Instance().Program();
    if (!module)
        return 0;
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const size_t length = module->path.size();
    // One byte is kept for the NUL. A path of 10 characters in a buffer of 8 is cut to 7 and
    // returns 8 with ERROR_INSUFFICIENT_BUFFER; a buffer of 11 takes it whole and returns 10.
    const size_t copied = std::min<size_t>(length, nSize - 1);
    std::memcpy(lpFilename, module->path.data(), copied);
    lpFilename[copied] = '\0';
    if (copied < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    // Set on success too, so a caller that checks the last error does not see one left from
    // earlier.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(copied);
}
