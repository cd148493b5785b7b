#pragma once

// The exports of a plug-in module, written once for all of them. A module
// defines vxplugin::ThisModule() (which classes it hands out, their
// registration texts, and any keys of its own) and links vxplugin_module,
// which defines DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer from that description:
//
// - DllGetClassObject hands out the object itself with one reference, not a
//   class factory: a class not listed gets the module's unknownClass answer,
//   a listed one whatever its create function answers;
// - DllCanUnloadNow answers S_FALSE: a loaded plug-in stays loaded;
// - DllRegisterServer writes HKLM\SOFTWARE\Torlesk\PlugIns\{CLSID} (default
//   value the description) and its InprocServer32 subkey (default value the
//   module's path) for each class, then the module's own keys; any failure
//   is SELFREG_E_CLASS;
// - DllUnregisterServer removes the module's own keys, then each class's
//   key with its subkeys, and answers S_OK whatever happens.

#include <platform/com.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace vxplugin {

// Hands out a new object for the interface asked for: S_OK with the object
// (one reference) in *ppv, or a failure with *ppv null.
using CreateFunction = HRESULT (*)(REFIID riid, void** ppv);

struct PlugInClass {
    CLSID clsid;
    std::string description; // the default value of the class's plug-in key
    CreateFunction create;
};

struct PlugInModule {
    std::vector<PlugInClass> classes;
    // What DllGetClassObject answers for a class the module does not have.
    HRESULT unknownClass = CLASS_E_CLASSNOTAVAILABLE;
    // Keys of the module's own beyond its plug-in keys: written after them
    // (false fails the registration), removed before them. Both may be empty.
    std::function<bool()> registerMore = {};
    std::function<void()> unregisterMore = {};
};

// Defined by each module: what it hands out and how it is registered.
const PlugInModule& ThisModule();

// The usual create function: a new TObject, asked for the interface; an
// interface it does not offer leaves nothing behind (E_NOINTERFACE).
template <class TObject> HRESULT CreateObject(REFIID riid, void** ppv) {
    auto* object = new (std::nothrow) TObject;
    if (!object)
        return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// A GUID in registry form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string RegistryForm(REFGUID guid);

} // namespace vxplugin
