#pragma once

// The class factory of one class of VxPanel: a static object that lives as
// long as the module (its references are not counted), makes objects through
// the class's create function and refuses aggregation.

#include <platform/com.h>

class CClassFactory final : public IClassFactory {
public:
    // Hands out a new object for riid: S_OK with one reference, or a failure
    // with *ppv null.
    using CreateFunction = HRESULT (*)(REFIID riid, void** ppv);

    explicit CClassFactory(CreateFunction pfnCreate) : m_pfnCreate(pfnCreate) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    // Holds or releases the module (see ModuleLock.h).
    STDMETHODIMP LockServer(BOOL fLock) override;

private:
    CreateFunction m_pfnCreate;
};
