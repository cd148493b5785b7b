#pragma once

// The stream helper plug-in's class and its three interfaces.

#include <platform/com.h>

// {7045072C-E06B-11D2-8086-00AA00B683E1}
inline constexpr CLSID CLSID_VP_StreamHelper = {
    0x7045072C, 0xE06B, 0x11D2, {0x80, 0x86, 0x00, 0xAA, 0x00, 0xB6, 0x83, 0xE1}};
// {70450721-E06B-11D2-8086-00AA00B683E1}
inline constexpr IID IID_IVP_HelperFileStream = {
    0x70450721, 0xE06B, 0x11D2, {0x80, 0x86, 0x00, 0xAA, 0x00, 0xB6, 0x83, 0xE1}};
// {5820E552-FF22-11D2-BB71-004005413BB8}
inline constexpr IID IID_IVP_HelperTeeStream = {
    0x5820E552, 0xFF22, 0x11D2, {0xBB, 0x71, 0x00, 0x40, 0x05, 0x41, 0x3B, 0xB8}};
// {F3C8F3F0-4F3E-11D3-B069-00AA00B683E1}
inline constexpr IID IID_IVP_HelperStreamFactory = {
    0xF3C8F3F0, 0x4F3E, 0x11D3, {0xB0, 0x69, 0x00, 0xAA, 0x00, 0xB6, 0x83, 0xE1}};

// Creation flags of a temporary stream besides the STGM flags.
#define STGM_READWRITE 0x00000002
#define STGM_SHARE_EXCLUSIVE 0x00000010
#define STGM_SHARE_DENY_WRITE 0x00000020
#define STGM_CREATE 0x00001000
#define STGM_DELETEONRELEASE 0x04000000
#define VPSTGM_TEMPORARY 0x80000000u // a temporary stream; otherwise the path names the file
#define VPSTGM_KEEPFILE 0x40000000u  // a file at once, removed at release rather than at close

struct IVP_HelperFileStream : ISequentialStream {
    // CreateFileA's arguments.
    STDMETHOD(Create)
    (LPCSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
     DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) PURE;
    STDMETHOD_(HANDLE, GetHandle)() PURE;
};

struct IVP_HelperTeeStream : ISequentialStream {
    STDMETHOD(SetStreams)(ISequentialStream* pPrimary, ISequentialStream* pSecondary) PURE;
    STDMETHOD(SetStreams4)
    (ISequentialStream* pPrimary, ISequentialStream* pSecondary1, ISequentialStream* pSecondary2,
     ISequentialStream* pSecondary3) PURE;
};

struct IVP_HelperStreamFactory : IUnknown {
    STDMETHOD(Unused1)() PURE; // not for callers
    STDMETHOD(CreateTempStream)
    (IStream** ppStream, LPCSTR pszPath, LPCSTR pszPrefix, DWORD dwFlags, DWORD dwCopyChunk,
     DWORD dwMemoryLimit) PURE;
};
