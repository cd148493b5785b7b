#pragma once

// What VxPanel's type library describes: the credential object AuthUI and
// its interface IAuthUI. Every component that logs in to the accelerator
// server (the local proxy's workers, the pipe moniker) includes this header
// and creates the object with CoCreateInstance; none links VxPanel.

#include <platform/com.h>

inline constexpr GUID LIBID_VxPanelLib = {
    0x1988654A, 0x7BB0, 0x448D, {0xA9, 0x48, 0xB7, 0x9E, 0x1C, 0x17, 0x28, 0xDA}};

inline constexpr CLSID CLSID_AuthUI = {
    0x897FFCBE, 0xB275, 0x46B5, {0x97, 0xEB, 0x52, 0xBB, 0xF3, 0x86, 0xEB, 0xF0}};

inline constexpr IID IID_IAuthUI = {
    0x29A3500A, 0x8108, 0x4640, {0x81, 0xC2, 0x0E, 0xD6, 0x0F, 0x3A, 0x1F, 0xC7}};

// The service account's credentials for a login, one caller of all processes
// at a time between AuthStart and AuthEnd. The password handed out is the
// scrambled form, which is what a login sends.
struct IAuthUI : public IUnknown {
    STDMETHOD(AuthStart)() PURE;
    STDMETHOD(AuthEnd)() PURE;
    // hReason: the result of the caller's previous login attempt (S_OK before
    // the first). 2 when the user cancelled the prompt.
    STDMETHOD(ShowDialog)(HRESULT hReason) PURE;
    // Valid until the next call of the same method in the process.
    STDMETHOD_(LPSTR, GetUserName)() PURE;
    STDMETHOD_(LPSTR, GetPassword)() PURE;
    STDMETHOD_(long, GetLastStatus)() PURE;
    STDMETHOD_(void, SetLastStatus)(long bStatus) PURE;
    STDMETHOD_(void, GetUserCredential)(long bRetry) PURE;
    STDMETHOD_(long, IsAuthenticating)() PURE;
    STDMETHOD_(long, IsEnabled)() PURE;
};
