#pragma once

// One owned packet buffer: the header followed by room for the body. While a
// packet is filled, the header's position word counts the body bytes written;
// while a received packet is read, it counts the body bytes taken.

#include "comm/EPBuf.h"

#include <memory>

class CAdvBuf {
public:
    CAdvBuf() = default;

    // A zeroed buffer of cbCapacity bytes (at least a header); an empty
    // CAdvBuf when the memory cannot be had.
    static CAdvBuf Allocate(DWORD cbCapacity);

    explicit operator bool() const { return m_pData != nullptr; }
    EPBuf* Header() const { return reinterpret_cast<EPBuf*>(m_pData.get()); }
    BYTE* Data() const { return m_pData.get(); }
    BYTE* Body() const { return m_pData.get() + EP_HEADER_SIZE; }
    DWORD Capacity() const { return m_cbCapacity; }

    // Appends body bytes after those already written, as many as fit; returns
    // the number taken.
    ULONG Write(const void* pv, ULONG cb);
    // Copies body bytes not yet taken (the body ends at _size); returns the
    // number copied.
    ULONG Read(void* pv, ULONG cb);
    bool IsFull() const { return EP_HEADER_SIZE + Header()->_pos == m_cbCapacity; }
    bool IsReadToEnd() const { return Header()->_pos >= ReceivedBodySize(); }

private:
    // The body size that _size gives, never beyond the buffer.
    DWORD ReceivedBodySize() const;

    std::unique_ptr<BYTE[]> m_pData;
    DWORD m_cbCapacity = 0;
};
