#pragma once

// The body buffer of a request: an in-memory sequential stream held as a
// chain of 4096-byte blocks. The connection thread writes the response into
// it while the browser thread reads it, so each Read and Write holds the
// chain's lock.

#include "runtime/CritSec.h"
#include "runtime/VPUnknown.h"

#include <deque>
#include <memory>

class CBlockBufferStream : public VPUnknownImpl<ISequentialStream> {
public:
    static constexpr ULONG BLOCK_SIZE = 4096;

    CBlockBufferStream();

    // Copies everything from the head onwards until cb bytes are copied or
    // nothing is left; a block read to its end is freed when a later block
    // exists (the last stays, to be written further). Always S_OK, with 0
    // bytes when nothing is buffered.
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // Appends all bytes, in new blocks as the tail fills. Always S_OK.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // How many blocks the chain holds.
    size_t GetBlockCount();

protected:
    ~CBlockBufferStream() override;

private:
    struct SBlock {
        ULONG nReadPos = 0;
        ULONG nWritePos = 0;
        BYTE data[BLOCK_SIZE];
    };

    CCritSec m_cs;
    std::deque<std::unique_ptr<SBlock>> m_blocks; // head first
};
