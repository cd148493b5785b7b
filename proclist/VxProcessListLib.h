#pragma once

// What VxProcessList's type library describes: the running-program detector
// VxProcessListImpl and its interface IProcessCheck. The settings user
// interface and vxpanelctl create it with CoCreateInstance to learn whether
// the browser or a mail program runs before they reconfigure it; none links
// VxProcessList.

#include <platform/com.h>

inline constexpr CLSID CLSID_VxProcessListImpl = {
    0xC27BD9E0, 0x989B, 0x11D3, {0x90, 0x15, 0x00, 0xC0, 0x4F, 0x14, 0x6C, 0x3D}};

inline constexpr IID IID_IProcessCheck = {
    0xCEFA1D50, 0x989B, 0x11D3, {0x90, 0x15, 0x00, 0xC0, 0x4F, 0x14, 0x6C, 0x3D}};

struct IProcessCheck : public IUnknown {
    // For each of the *pnCount executable names (no folder) that a running
    // process has, pnFound[i] becomes 1; the other elements are untouched,
    // so the caller clears them first. S_OK, or E_FAIL when the processes
    // cannot be walked.
    STDMETHOD(FindRunning)(LPCSTR* ppszNames, LONG* pnCount, LONG* pnFound) PURE;
};
