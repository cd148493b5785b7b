#pragma once

// The COM class AuthUI: an object with no state of its own, whose IAuthUI
// methods forward to the process's CAuthSession. Its reference count is safe
// for any number of threads; each live object holds the module (see
// panel/module/ModuleLock.h).

#include "panel/VxPanelLib.h"

#include <atomic>

class CAuthUI final : public IAuthUI {
public:
    CAuthUI();
    CAuthUI(const CAuthUI&) = delete;
    CAuthUI& operator=(const CAuthUI&) = delete;

    // The class factory's create function: a new object asked for riid.
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP AuthStart() override;
    STDMETHODIMP AuthEnd() override;
    STDMETHODIMP ShowDialog(HRESULT hReason) override;
    // The texts stay valid until the same method is called again on the
    // same thread.
    STDMETHODIMP_(LPSTR) GetUserName() override;
    STDMETHODIMP_(LPSTR) GetPassword() override;
    STDMETHODIMP_(long) GetLastStatus() override;
    STDMETHODIMP_(void) SetLastStatus(long bStatus) override;
    STDMETHODIMP_(void) GetUserCredential(long bRetry) override;
    STDMETHODIMP_(long) IsAuthenticating() override;
    STDMETHODIMP_(long) IsEnabled() override;

private:
    ~CAuthUI();

    std::atomic<ULONG> m_cRef = 1;
};
