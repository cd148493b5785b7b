#pragma once

// IVPEngine: the codec engine plug-ins (compressors and decompressors),
// created through VPGetClassObject. Write sits in the slot of
// ISequentialStream::Write, so an engine can be handed out as a stream.

#include "interfaces/ICompCtl.h"

#include <platform/com.h>

// {E20DFE6A-EB73-11D2-AF1C-0000C09D15A3}
inline constexpr IID IID_IVPEngine = {
    0xE20DFE6A, 0xEB73, 0x11D2, {0xAF, 0x1C, 0x00, 0x00, 0xC0, 0x9D, 0x15, 0xA3}};

// VPENGINE_INITDATA::dwMode
#define VPENGINE_MODE_COMPRESS 1
#define VPENGINE_MODE_DECOMPRESS 2

// The engine's initialisation block. Every caller zeroes it, sets what it
// knows and passes sizeof(VPENGINE_INITDATA) or 0 as its size; engines read
// the whole block either way. The field order is fixed; pointers are native.
struct VPENGINE_INITDATA {
    DWORD dwReserved0[4];
    INT nQualityFactor;
    DWORD dwReserved1[5];
    const char* pszFileName; // the mail part's file name, compressors of mail parts only
    INT nType;               // internal type code of the content
    DWORD dwReserved2;
    ISequentialStream* pOutStream; // decompression by the codec adapter; may be NULL
    DWORD dwMode;
    DWORD dwReserved3;
    DWORD dwFlags;  // the codec table's flags and the adapter's SetInitFlags bits
    DWORD dwFlags2; // 0
    DWORD dwReserved4[2];
    ICompCtl* pCompCtl; // the owner's callback
    DWORD dwReserved5;
};

struct IVPEngine : ISequentialStream {
    STDMETHOD(Init)(VPENGINE_INITDATA* pInitData, DWORD cbSize, void* pReserved) PURE;
    // Ends the current job; a new Init starts the next.
    STDMETHOD(CleanUp)() PURE;
    STDMETHOD(Unused1)() PURE;
    // An engine-owned description of the current job.
    STDMETHOD(GetInfo)(void** ppInfo) PURE;
    // A complete bitmap file image ("BM") of what has been decoded so far.
    STDMETHOD(ExtractBitmap)(BYTE* pBuffer, DWORD cbLength) PURE;
};
