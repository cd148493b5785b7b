#pragma once

// CMemoryIStream: the chunked memory store as a reference-counted IStream
// (count 1 at construction; QueryInterface answers IID_IUnknown and IID_IStream).

#include "runtime/ChunkedMemoryStream.h"
#include "runtime/VPUnknown.h"

class CMemoryIStream : public VPUnknownImpl<CChunkedMemoryStream> {
public:
    CMemoryIStream() : VPUnknownImpl<CChunkedMemoryStream>(IID_IStream) {}
};
