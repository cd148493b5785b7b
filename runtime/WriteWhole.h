#pragma once

// Writing all of a block to a sequential stream, which may take part of it
// at a time.

#include <platform/com.h>

// Writes the bytes again from where a short write stopped until the stream
// has taken them all. S_OK; the stream's failure; or STG_E_WRITEFAULT when
// it takes nothing, so that a cut copy is never taken for a whole one.
// *pcbWritten (when given) receives what the stream took.
HRESULT WriteWhole(ISequentialStream* pStream, const void* pv, ULONG cb, ULONG* pcbWritten = nullptr);
