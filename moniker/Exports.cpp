// VxMoniker's four exports. Only the module itself holds them; its tests
// link the rest of the moniker as a library.
#include "moniker/VxMonikerInterfaces.h"

// No class is served yet: the pipe moniker object comes with its mediator.
STDAPI DllGetClassObject(REFCLSID, REFIID, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The module stays loaded: the pipe manager's thread and timer live in it.
STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    return S_OK;
}

STDAPI DllUnregisterServer() {
    return S_OK;
}
