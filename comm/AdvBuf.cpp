/*
 * Holds one packet, an EPBuf header and its body, in a single heap block. The header's _pos is the
 * cursor for both directions: Write appends there and Read consumes from there. m_cbCapacity is
 * what is allocated and m_cbLimit what the packet may grow to. A failed allocation gives an empty
 * buffer, which callers must test for before using it.
 */
#include "comm/AdvBuf.h"

#include <algorithm>
#include <cstring>
#include <new>

CAdvBuf CAdvBuf::Allocate(DWORD cbCapacity) {
    CAdvBuf buf = AllocateToReceive(cbCapacity);
    if (buf)
        std::memset(buf.m_pData.get(), 0, cbCapacity);
    return buf;
}

CAdvBuf CAdvBuf::AllocateToReceive(DWORD cbSize) {
    CAdvBuf buf;
    if (cbSize < EP_HEADER_SIZE)
        return buf;
    buf.m_pData.reset(new (std::nothrow) BYTE[cbSize]);
    if (buf.m_pData)
        buf.m_cbCapacity = buf.m_cbLimit = cbSize;
    return buf;
}

CAdvBuf CAdvBuf::AllocateToFill(DWORD cbLimit, DWORD cbBody) {
    CAdvBuf buf;
    if (cbLimit < EP_HEADER_SIZE)
        return buf;
    // Taking the minimum first keeps a huge cbBody from overflowing the sum.
    const DWORD cbCapacity = EP_HEADER_SIZE + std::min(cbBody, cbLimit - EP_HEADER_SIZE);
    // Only the header is zeroed: the body holds what is written, and only
    // that is ever sent.
    buf.m_pData.reset(new (std::nothrow) BYTE[cbCapacity]);
    if (!buf.m_pData)
        return buf;
    std::memset(buf.m_pData.get(), 0, EP_HEADER_SIZE);
    buf.m_cbCapacity = cbCapacity;
    buf.m_cbLimit = cbLimit;
    return buf;
}

bool CAdvBuf::Grow(DWORD cbNeeded) {
    // Doubling keeps many small writes into one packet linear in cost; the
    // room left over is at most what the body already holds.
    const DWORD cbCapacity = std::min(m_cbLimit, std::max(cbNeeded, 2 * m_cbCapacity));
    std::unique_ptr<BYTE[]> pData(new (std::nothrow) BYTE[cbCapacity]);
    if (!pData)
        return false;
    std::memcpy(pData.get(), m_pData.get(), EP_HEADER_SIZE + Header()->_pos);
    m_pData = std::move(pData);
    m_cbCapacity = cbCapacity;
    return true;
}

HRESULT CAdvBuf::Write(const void* pv, ULONG cb, ULONG* pcbTaken) {
    *pcbTaken = 0;
    // Takes only what still fits; a full packet returns S_OK with 0 taken, so callers must check
    // the count.
    const ULONG cbTaken = std::min<ULONG>(cb, m_cbLimit - EP_HEADER_SIZE - Header()->_pos);
    if (!cbTaken)
        return S_OK;
    const DWORD cbNeeded = EP_HEADER_SIZE + Header()->_pos + cbTaken;
    if (cbNeeded > m_cbCapacity && !Grow(cbNeeded))
        return E_OUTOFMEMORY;
    // Fetched after Grow, which replaces the block.
    EPBuf* pHeader = Header();
    std::memcpy(Body() + pHeader->_pos, pv, cbTaken);
    pHeader->_pos += cbTaken;
    *pcbTaken = cbTaken;
    return S_OK;
}

DWORD CAdvBuf::ReceivedBodySize() const {
    // _size includes the header; clamping turns 0 into an empty body and an oversized value into
    // the allocated room.
    return std::clamp(Header()->_size, EP_HEADER_SIZE, m_cbCapacity) - EP_HEADER_SIZE;
}

ULONG CAdvBuf::Read(void* pv, ULONG cb) {
    EPBuf* pHeader = Header();
    if (IsReadToEnd())
        return 0;
    const ULONG cbTaken = std::min<ULONG>(cb, ReceivedBodySize() - pHeader->_pos);
    std::memcpy(pv, Body() + pHeader->_pos, cbTaken);
    pHeader->_pos += cbTaken;
    return cbTaken;
}
