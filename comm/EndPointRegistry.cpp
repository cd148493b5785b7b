/*
 * Keeps the channels of a link in an indexed table and tells them when the link ends. A channel
 * enters through Register, is looked up for incoming packets through AcquireReceiver, and leaves
 * through Unregister or CloseAllEndPoints, whichever comes first. The one that removes it gives
 * back the table's reference.
 */
#include "comm/EndPointRegistry.h"

#include "comm/EndPoint.h"
#include "runtime/ScopedLock.h"

#include <platform/trace.h>

#include <new>

CEndPointRegistry::~CEndPointRegistry() = default;

HRESULT CEndPointRegistry::SendWhenRoom(const CEndPoint* pEndPoint, CAdvBuf& packet, DWORD cbSize,
                                        DWORD dwClass, HANDLE) {
    return Send(pEndPoint->GetIndex(), std::move(packet), cbSize, dwClass);
}

HRESULT CEndPointRegistry::Register(CEndPoint* pEndPoint, DWORD* pdwIndex) {
    CScopedLock lock(m_csRegistry);
    if (!m_bConnected) {
        // Before any link has come up m_hrLinkEnd is still S_OK, which would read as success, so
        // E_UNEXPECTED takes its place.
        const HRESULT hr = FAILED(m_hrLinkEnd) ? m_hrLinkEnd : E_UNEXPECTED;
        VX_TRACE(VxTraceLink, "channel refused, the link is down: 0x%08X", static_cast<unsigned>(hr));
        return hr;
    }
    try {
        *pdwIndex = m_Channels.Add(pEndPoint);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    VX_TRACE(VxTraceLink, "ch=%u opened", *pdwIndex);
    pEndPoint->AddRef();
    return S_OK;
}

HRESULT CEndPointRegistry::Unregister(DWORD dwIndex, CEndPoint* pEndPoint) {
    CScopedLock lock(m_csRegistry);
    if (dwIndex >= m_Channels.Size())
        return E_INVALIDARG;
    // After CloseAllEndPoints has removed the channel the index no longer holds it, and a second
    // Release would give up a reference the table does not own.
    if (m_Channels.Remove(dwIndex, pEndPoint))
        pEndPoint->Release();
    return S_OK;
}

BOOL CEndPointRegistry::IsRegistered(DWORD dwIndex) {
    CScopedLock lock(m_csRegistry);
    return m_Channels.Find(dwIndex) != nullptr;
}

void CEndPointRegistry::NotifyEndPoints(LONG lCode) {
    CScopedLock lock(m_csRegistry);
    // Index 0 stands for the link itself, so the walk starts at 1.
    for (DWORD dwIndex = 1; dwIndex < m_Channels.Size(); ++dwIndex) {
        if (CEndPoint* pEndPoint = m_Channels.Find(dwIndex)) {
            if (lCode)
                pEndPoint->OnStatus(lCode);
            else
                pEndPoint->OnClose();
        }
    }
}

void CEndPointRegistry::SetConnected() {
    CScopedLock lock(m_csRegistry);
    m_hrLinkEnd = S_OK;
    m_bConnected = true;
}

void CEndPointRegistry::CloseAllEndPoints(LONG lCode, HRESULT hrEnd) {
    CScopedLock lock(m_csRegistry);
    m_bConnected = false;
    // The first failure is kept: a later call, such as the destructor's, does not replace it.
    if (SUCCEEDED(m_hrLinkEnd))
        m_hrLinkEnd = hrEnd;
    if (lCode)
        VX_TRACE(VxTraceLink, "link ended: 0x%08X; every channel gets status notice %d",
                 static_cast<unsigned>(hrEnd), lCode);
    else
        VX_TRACE(VxTraceLink, "link ended: 0x%08X; every channel is closed", static_cast<unsigned>(hrEnd));
    for (DWORD dwIndex = 1; dwIndex < m_Channels.Size(); ++dwIndex) {
        CEndPoint* pEndPoint = m_Channels.Find(dwIndex);
        if (!pEndPoint)
            continue;
        // The result goes in ahead of the notice that may wake the channel's user.
        pEndPoint->OnLinkEnd(hrEnd);
        if (lCode)
            pEndPoint->OnStatus(lCode);
        else
            pEndPoint->OnClose();
        m_Channels.Remove(dwIndex, pEndPoint);
        pEndPoint->Release();
    }
    // Nothing more arrives on this link, late packets included.
    m_Channels.FreeRetired();
}

CEndPoint* CEndPointRegistry::AcquireReceiver(DWORD dwIndex, DWORD dwType) {
    CScopedLock lock(m_csRegistry);
    if (dwType == EP_CLOSE)
        m_Channels.OnServerClose(dwIndex);
    CEndPoint* pEndPoint = m_Channels.Find(dwIndex);
    if (!pEndPoint)
        return nullptr;
    // Taken under the lock, so the channel outlives an Unregister that comes while its packet is
    // still arriving.
    pEndPoint->AddRef();
    m_Channels.OnReceived(dwIndex);
    return pEndPoint;
}
