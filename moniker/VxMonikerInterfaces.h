#pragma once

// What VxMoniker shares with its users (VxRedirector, VxImageFilter): the
// coclass PipeMoniker, its two custom interfaces and the request states.
// A user holds a PipeMoniker as an internet protocol and reaches these
// interfaces through QueryInterface.

#include <platform/com.h>

// The state of a request: where its body comes from.
enum enPipeMonikerStatus {
    ME_NOTINIT = 0,    // not decided yet
    ME_INTERNET = 1,   // fetched through the accelerator server
    ME_CACHE = 2,      // answered from the URL cache
    ME_COND = 3,       // a conditional request for a cached copy
    ME_NOTSUPPORT = 4, // a request the pipe does not carry
    ME_POST = 5,       // a POST request through the server
};
// The type library's name for the same enumeration.
using enPipeMonikerStat = enPipeMonikerStatus;

// {A03A1CC0-E329-11D4-90BE-00010244BFAC}
inline constexpr CLSID CLSID_PipeMoniker = {
    0xA03A1CC0, 0xE329, 0x11D4, {0x90, 0xBE, 0x00, 0x01, 0x02, 0x44, 0xBF, 0xAC}};
// {A03A1CB3-E329-11D4-90BE-00010244BFAC}: the type library "VXMONIKERLib".
inline constexpr GUID LIBID_VXMONIKERLib = {
    0xA03A1CB3, 0xE329, 0x11D4, {0x90, 0xBE, 0x00, 0x01, 0x02, 0x44, 0xBF, 0xAC}};
// {A03A1CBF-E329-11D4-90BE-00010244BFAC}
inline constexpr IID IID_IPipeMoniker = {
    0xA03A1CBF, 0xE329, 0x11D4, {0x90, 0xBE, 0x00, 0x01, 0x02, 0x44, 0xBF, 0xAC}};
// {313D93B0-E8A9-11D4-90C0-00010244BFAC}
inline constexpr IID IID_ICacheManager = {
    0x313D93B0, 0xE8A9, 0x11D4, {0x90, 0xC0, 0x00, 0x01, 0x02, 0x44, 0xBF, 0xAC}};

// The request's state and body size, and the MIME type its URL-cache entry
// is to carry.
struct IPipeMoniker : IUnknown {
    STDMETHOD(GetMonikerStat)(enPipeMonikerStat* penStatus) PURE;
    STDMETHOD(GetSize)(int* pdwSize) PURE;
    STDMETHOD(SetMimeType)(LPCWSTR pwzStr) PURE;
};

// The request's own URL-cache entry, into which the browser extensions write
// a decoded body.
struct ICacheManager : IUnknown {
    STDMETHOD(DeleteCacheEntry)() PURE;
    STDMETHOD(ReadCacheEntry)(char* pv, int cbRead, int* pcbRead) PURE;
    STDMETHOD(WriteCacheEntry)(char* pv, int cbWrite, int* pcbWritten) PURE;
    STDMETHOD(CommitCacheEntry)() PURE;
    STDMETHOD(ReleaseCacheObject)() PURE;
    STDMETHOD(ResetCacheObject)() PURE;
};
