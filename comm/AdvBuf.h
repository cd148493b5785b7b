#pragma once

// One owned packet buffer: the header followed by room for the body. While a
// packet is filled, the header's position word counts the body bytes written;
// while a received packet is read, it counts the body bytes taken.
//
// A packet being filled holds only the room its body needs so far and grows
// up to its limit as bytes are written, so a queued packet costs about its
// body, not the largest packet there could be.

#include "comm/EPBuf.h"

#include <platform/errors.h>

#include <memory>

class CAdvBuf {
public:
    CAdvBuf() = default;

    // A zeroed buffer of cbCapacity bytes (at least a header) that does not
    // grow; an empty CAdvBuf when the memory cannot be had.
    static CAdvBuf Allocate(DWORD cbCapacity);
    // A packet to fill: a zeroed header with room for cbBody body bytes now,
    // growing as the body is written up to cbLimit bytes in all (at least a
    // header); an empty CAdvBuf when the memory cannot be had.
    static CAdvBuf AllocateToFill(DWORD cbLimit, DWORD cbBody);
    // A buffer of cbSize bytes (at least a header) left as it comes, for a
    // packet whose every byte is received into it before anyone reads it;
    // an empty CAdvBuf when the memory cannot be had.
    static CAdvBuf AllocateToReceive(DWORD cbSize);

    explicit operator bool() const { return m_pData != nullptr; }
    EPBuf* Header() const { return reinterpret_cast<EPBuf*>(m_pData.get()); }
    BYTE* Data() const { return m_pData.get(); }
    BYTE* Body() const { return m_pData.get() + EP_HEADER_SIZE; }
    // The bytes the buffer holds now.
    DWORD Capacity() const { return m_cbCapacity; }

    // Appends body bytes after those already written, as many as fit within
    // the limit; *pcbTaken is the number taken. E_OUTOFMEMORY when the buffer
    // cannot grow (nothing is taken then).
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbTaken);
    // Copies body bytes not yet taken (the body ends at _size); returns the
    // number copied.
    ULONG Read(void* pv, ULONG cb);
    bool IsFull() const { return EP_HEADER_SIZE + Header()->_pos == m_cbLimit; }
    bool IsReadToEnd() const { return Header()->_pos >= ReceivedBodySize(); }

private:
    // The body size that _size gives, never beyond the buffer.
    DWORD ReceivedBodySize() const;
    bool Grow(DWORD cbNeeded);

    std::unique_ptr<BYTE[]> m_pData;
    DWORD m_cbCapacity = 0;
    DWORD m_cbLimit = 0;
};
