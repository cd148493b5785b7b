#pragma once

// ICompCtl: the callback through which the codec adapter and the codec
// engines obtain their output streams from the consumer of a body, and the
// argument blocks of its two calls.

#include <platform/com.h>

// Output modes offered in the low 16 bits of VPCREATESTREAM_PARAMS::dwFlags.
#define VPSTREAM_MODE_DIRECT 0x1    // the stream is handed out now and takes the bytes as they come
#define VPSTREAM_MODE_DELAYED 0x2   // bytes held back; WriteReady hands out the stream with the total size
#define VPSTREAM_MODE_STREAMING 0x4 // offered by engines only
// Kinds offered in the high 16 bits.
#define VPSTREAM_KIND_1 0x10000
#define VPSTREAM_KIND_2 0x20000

// VPCREATESTREAM_PARAMS::dwType
#define VPSTREAM_TYPE_COMPRESSED 1   // a compressor's output: something to be sent
#define VPSTREAM_TYPE_DECOMPRESSED 2 // a decompressor's output: something to be delivered

// VPCREATESTREAM_PARAMS::dwSource of a plain body that the adapter passes through.
#define VPSTREAM_SOURCE_PASSTHROUGH 3

// Filled by engines: what their output is. 76 bytes.
struct VPSTREAM_PARAM {
    DWORD dwSize;   // size of the output in bytes
    DWORD dwWidth;  // at least 1 for a picture
    DWORD dwHeight; // at least 1 for a picture
    char szMimeType[64];
};
static_assert(sizeof(VPSTREAM_PARAM) == 76);

struct VPCREATESTREAM_PARAMS {
    DWORD dwFlags; // modes offered (low 16 bits) and kinds offered (high 16 bits)
    DWORD dwType;
    DWORD dwSource;
    DWORD* pdwMode; // out: the mode chosen
    DWORD* pdwKind; // out: the kind chosen
    ISequentialStream** ppStream;
    ISequentialStream** ppBackupStream; // may stay NULL
    VPSTREAM_PARAM* pParam;             // NULL when the caller has none
};

struct VPWRITEREADY_PARAMS {
    DWORD dwCode;   // 0: the size is final and the streams are wanted now
    DWORD dwSize;   // the total size in bytes
    DWORD* pdwSize; // reserved: NULL from the adapter; receives the size where given
    ISequentialStream** ppStream;
    ISequentialStream** ppBackupStream;
};

struct ICompCtl : IUnknown {
    STDMETHOD(CreateStream)(VPCREATESTREAM_PARAMS crsParam) PURE;
    STDMETHOD(WriteReady)(VPWRITEREADY_PARAMS Params) PURE;
};
