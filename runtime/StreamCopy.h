#pragma once

// Copying into streams, which may take part of a block at a time.

#include <platform/com.h>

// Writes the bytes again from where a short write stopped until the stream
// has taken them all. S_OK; the stream's failure; or STG_E_WRITEFAULT when
// it takes nothing, so that a cut copy is never taken for a whole one.
// *pcbWritten (when given) receives what the stream took.
HRESULT WriteWhole(ISequentialStream* pStream, const void* pv, ULONG cb, ULONG* pcbWritten = nullptr);

// IStream::CopyTo of a stream that copies through its CopyToSequential.
template <class TStream>
HRESULT CopyToThroughSequential(TStream& source, IStream* pTarget, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                ULARGE_INTEGER* pcbWritten) {
    ULONGLONG read = 0, written = 0;
    const HRESULT hr = source.CopyToSequential(pTarget, cb.QuadPart, &read, &written);
    if (pcbRead)
        pcbRead->QuadPart = read;
    if (pcbWritten)
        pcbWritten->QuadPart = written;
    return hr;
}
