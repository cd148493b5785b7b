#include "comm/AdvBuf.h"

#include <algorithm>
#include <cstring>
#include <new>

CAdvBuf CAdvBuf::Allocate(DWORD cbCapacity) {
    CAdvBuf buf;
    if (cbCapacity < EP_HEADER_SIZE)
        return buf;
    buf.m_pData.reset(new (std::nothrow) BYTE[cbCapacity]());
    if (buf.m_pData)
        buf.m_cbCapacity = cbCapacity;
    return buf;
}

ULONG CAdvBuf::Write(const void* pv, ULONG cb) {
    EPBuf* pHeader = Header();
    const ULONG cbTaken = std::min<ULONG>(cb, m_cbCapacity - EP_HEADER_SIZE - pHeader->_pos);
    if (cbTaken) {
        std::memcpy(Body() + pHeader->_pos, pv, cbTaken);
        pHeader->_pos += cbTaken;
    }
    return cbTaken;
}

DWORD CAdvBuf::ReceivedBodySize() const {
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
