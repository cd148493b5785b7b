/*
 * Exposes the process's credential session as a COM object. The IAuthUI methods fetch the session
 * through Session and forward to it; when there is none, they answer with fixed values, so callers
 * see a disabled account rather than an error. Text results go through HandOut, which parks a copy
 * in per-thread storage, since callers get a bare pointer. Objects can come and go while the
 * session and its credentials stay.
 */
#include "panel/auth/AuthUI.h"

#include "panel/auth/AuthSession.h"
#include "panel/module/ModuleLock.h"
#include "runtime/WinErrorException.h"

#include <platform/cstring.h>
#include <platform/trace.h>

#include <new>

namespace {

// The session, or nothing when it cannot be made (its record's key can be
// neither opened nor created): the methods then answer as with Enabled 0,
// and the next call tries again.
CAuthSession* Session() {
    try {
        return &CAuthSession::Instance();
    } catch (...) {
        HResultFromCurrentException();
        VxTraceError("AuthUI",
                     "HKLM\\SOFTWARE\\Torlesk\\Client\\RadiusAuth can be neither opened nor created");
        return nullptr;
    }
}

// The copies handed out by GetUserName and GetPassword, one pair per thread,
// so that one thread's call never changes the text another is reading.
thread_local CString t_strUserOutput;
thread_local CString t_strPasswordOutput;

// The caller's temporary is gone after the return, so the pointer has to lead into the thread's
// own copy. Separate strings for user and password let a caller hold both at once.
LPSTR HandOut(CString& strOutput, const CString& strValue) {
    strOutput = strValue;
    return const_cast<LPSTR>(strOutput.GetString());
}

} // namespace

CAuthUI::CAuthUI() {
    LockModule();
}

CAuthUI::~CAuthUI() {
    UnlockModule();
}

HRESULT CAuthUI::CreateInstance(REFIID riid, void** ppv) {
    auto* pObject = new (std::nothrow) CAuthUI;
    if (!pObject)
        return E_OUTOFMEMORY;
    // The object starts at 1: a successful query makes it 2 and Release leaves the caller's 1;
    // after a refused riid it is still 1, and Release deletes the object.
    const HRESULT hr = pObject->QueryInterface(riid, ppv);
    pObject->Release();
    return hr;
}

STDMETHODIMP CAuthUI::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IAuthUI) {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    *ppvObject = static_cast<IAuthUI*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CAuthUI::AddRef() {
    return ++m_cRef;
}

STDMETHODIMP_(ULONG) CAuthUI::Release() {
    // Kept in a local because the member is gone after the delete; the atomic decrement lets one
    // thread alone see 0.
    const ULONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return cRef;
}

STDMETHODIMP CAuthUI::AuthStart() {
    if (CAuthSession* pSession = Session())
        pSession->AuthStart();
    return S_OK;
}

STDMETHODIMP CAuthUI::AuthEnd() {
    if (CAuthSession* pSession = Session())
        pSession->AuthEnd();
    return S_OK;
}

STDMETHODIMP CAuthUI::ShowDialog(HRESULT hReason) {
    CAuthSession* pSession = Session();
    return pSession ? pSession->ShowDialog(hReason) : S_OK;
}

STDMETHODIMP_(LPSTR) CAuthUI::GetUserName() {
    CAuthSession* pSession = Session();
    return HandOut(t_strUserOutput, pSession ? pSession->GetUserName() : CString());
}

STDMETHODIMP_(LPSTR) CAuthUI::GetPassword() {
    CAuthSession* pSession = Session();
    return HandOut(t_strPasswordOutput, pSession ? pSession->GetPassword() : CString());
}

STDMETHODIMP_(long) CAuthUI::GetLastStatus() {
    CAuthSession* pSession = Session();
    // 1 is also what a new session starts with.
    return pSession ? pSession->GetLastStatus() : 1;
}

STDMETHODIMP_(void) CAuthUI::SetLastStatus(long bStatus) {
    if (CAuthSession* pSession = Session())
        pSession->SetLastStatus(bStatus);
}

STDMETHODIMP_(void) CAuthUI::GetUserCredential(long bRetry) {
    if (CAuthSession* pSession = Session())
        pSession->GetUserCredential(bRetry);
}

STDMETHODIMP_(long) CAuthUI::IsAuthenticating() {
    CAuthSession* pSession = Session();
    return pSession ? pSession->IsAuthenticating() : 1;
}

STDMETHODIMP_(long) CAuthUI::IsEnabled() {
    CAuthSession* pSession = Session();
    return pSession ? pSession->IsEnabled() : 0;
}
