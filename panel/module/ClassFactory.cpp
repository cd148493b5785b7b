/*
 * Hands out objects through the create function in m_pfnCreate, and lets clients hold and release
 * the module with LockServer.
 */
#include "panel/module/ClassFactory.h"

#include "panel/module/ModuleLock.h"

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    *ppvObject = static_cast<IClassFactory*>(this);
    return S_OK;
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    // The out pointer is already null here, so a refused aggregation leaves the caller no stale
    // pointer.
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    return m_pfnCreate(riid, ppvObject);
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
    if (fLock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}
