#pragma once

// The settings user interface of VxPanel as the client program reaches it:
// the class ClientDlgServer with its interface IClientDlgServer (not in the
// type library). The client program creates one object in process for every
// Settings command, calls ShowModalDlg and releases it.

#include <platform/com.h>

inline constexpr CLSID CLSID_ClientDlgServer = {
    0xB2DF5430, 0x8B0C, 0x11D3, {0xB0, 0x92, 0x00, 0xAA, 0x00, 0xB6, 0x83, 0xE1}};

inline constexpr IID IID_IClientDlgServer = {
    0xD4713AB0, 0x8B0C, 0x11D3, {0xB0, 0x92, 0x00, 0xAA, 0x00, 0xB6, 0x83, 0xE1}};

struct IClientDlgServer : public IUnknown {
    // Shows the settings sheet modally: 0 when settings may have changed
    // (the caller reads them again), 1 when nothing was saved, a negative
    // HRESULT on failure.
    STDMETHOD(ShowModalDlg)(HWND hWndParent) PURE;
    // The tray menu at (x, y) for hOwner, About and Close greyed with bGrey,
    // drawn over hBitmap; the other arguments are not used.
    STDMETHOD(ShowTrayMenu)
    (long lUnused1, long lUnused2, long x, long y, long lUnused5, HWND hOwner, long lUnused7, long lUnused8,
     long bGrey, long lUnused10, HBITMAP hBitmap) PURE;
};
