/*
 * Serves small reads from a held block and goes to the socket only when that block is used up,
 * with at most one receive per call.
 */
#include "comm/ReadAhead.h"

#include "comm/VPSocket.h"

#include <algorithm>
#include <cstring>

HRESULT CReadAhead::Receive(VPSocket& socket, BYTE* pRoom, DWORD cbWanted, DWORD* pcbGot) {
    if (m_dwOffset == m_cbHeld) {
        *pcbGot = cbWanted;
        if (cbWanted >= kSize)
            return socket.Recv(pRoom, pcbGot, 0);
        if (!m_pBytes)
            m_pBytes = std::make_unique<BYTE[]>(kSize);
        DWORD cbReceived = kSize;
        const HRESULT hr = socket.Recv(m_pBytes.get(), &cbReceived, 0);
        if (hr != S_OK || cbReceived == 0) {
            *pcbGot = 0;
            return hr;
        }
        m_cbHeld = cbReceived;
        m_dwOffset = 0;
    }
    // This may be less than was asked for: with 100 bytes held and 1052 wanted it gives 100, and
    // the caller has to ask again.
    const DWORD cb = std::min(cbWanted, m_cbHeld - m_dwOffset);
    std::memcpy(pRoom, m_pBytes.get() + m_dwOffset, cb);
    m_dwOffset += cb;
    *pcbGot = cb;
    return S_OK;
}

void CReadAhead::Reset() {
    m_cbHeld = 0;
    m_dwOffset = 0;
}
