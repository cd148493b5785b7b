/*
 * Queues bytes in a chain of fixed-size blocks: Write fills the last block, Read drains the first
 * and drops it once used up. In each block nReadPos never passes nWritePos, and nWritePos never
 * passes BLOCK_SIZE. One lock guards the chain and the positions in it.
 */
#include "moniker/BlockBufferStream.h"

#include "runtime/ScopedLock.h"

#include <algorithm>
#include <cstring>

CBlockBufferStream::CBlockBufferStream() : VPUnknownImpl<ISequentialStream>(IID_ISequentialStream) {}

CBlockBufferStream::~CBlockBufferStream() {
    CScopedLock lock(m_cs);
    m_blocks.clear();
}

STDMETHODIMP CBlockBufferStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    CScopedLock lock(m_cs);
    const auto* pbData = static_cast<const BYTE*>(pv);
    ULONG cbLeft = pv ? cb : 0;
    while (cbLeft > 0) {
        // Writing 5000 bytes to an empty chain fills one block with 4096 and puts 904 in a second.
        if (m_blocks.empty() || m_blocks.back()->nWritePos == BLOCK_SIZE)
            m_blocks.push_back(std::make_unique<SBlock>());
        SBlock& tail = *m_blocks.back();
        const ULONG cbCopy = std::min(cbLeft, BLOCK_SIZE - tail.nWritePos);
        std::memcpy(tail.data + tail.nWritePos, pbData, cbCopy);
        tail.nWritePos += cbCopy;
        pbData += cbCopy;
        cbLeft -= cbCopy;
    }
    if (pcbWritten)
        *pcbWritten = pv ? cb : 0;
    return S_OK;
}

STDMETHODIMP CBlockBufferStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    CScopedLock lock(m_cs);
    auto* pbOut = static_cast<BYTE*>(pv);
    ULONG cbDone = 0;
    while (pbOut && cbDone < cb && !m_blocks.empty()) {
        SBlock& head = *m_blocks.front();
        const ULONG cbCopy = std::min(cb - cbDone, head.nWritePos - head.nReadPos);
        std::memcpy(pbOut + cbDone, head.data + head.nReadPos, cbCopy);
        head.nReadPos += cbCopy;
        cbDone += cbCopy;
        if (head.nReadPos < head.nWritePos)
            break; // cb reached
        // A full tail read to its end stays too. Once a later block exists, the next Read copies 0
        // bytes from the old one, frees it and goes on.
        if (m_blocks.size() == 1)
            break; // the tail stays, to be written further
        m_blocks.pop_front();
    }
    if (pcbRead)
        *pcbRead = cbDone;
    return S_OK;
}

size_t CBlockBufferStream::GetBlockCount() {
    CScopedLock lock(m_cs);
    return m_blocks.size();
}
