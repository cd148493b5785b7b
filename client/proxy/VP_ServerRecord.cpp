/*
 * Keeps the address of one accelerator server consistent while a settings change and a name
 * look-up overlap. SetServer raises m_dwChanges with each real change, and Resolve compares that
 * count before and after its unlocked look-up.
 */
#include "client/proxy/VP_ServerRecord.h"

#include "runtime/ScopedLock.h"

VP_ServerRecord::VP_ServerRecord(VP_ConnectionFactory pfnFactory) : m_pfnFactory(pfnFactory) {}

HRESULT VP_ServerRecord::SetServer(const char* pszHost, DWORD dwPort) {
    // Tested before the cast to USHORT, which would turn 65536 into 0.
    if (dwPort > 0xFFFF)
        return E_INVALIDARG;
    // A null host counts as an empty one.
    const CString sHost(pszHost ? pszHost : "");
    CScopedLock lock(m_cs);
    if (sHost == m_sHost && dwPort == m_dwPort) {
        m_nState = SRV_UNCHANGED;
        return S_OK;
    }
    m_nState = SRV_CHANGED;
    m_sHost = sHost;
    m_dwPort = dwPort;
    ++m_dwChanges;
    return m_ServerAddress.SetHostName(sHost, static_cast<USHORT>(dwPort));
}

HRESULT VP_ServerRecord::Resolve() {
    CSocketAddress address;
    DWORD dwChanges = 0;
    {
        CScopedLock lock(m_cs);
        if (m_ServerAddress.IsResolved())
            return S_OK;
        address.SetHostName(m_sHost, static_cast<USHORT>(m_dwPort));
        dwChanges = m_dwChanges;
    }
    const HRESULT hr = address.Resolve();
    if (FAILED(hr))
        return hr;
    // If the look-up began at count 3 and SetServer has since made it 4, the answer belongs to the
    // former server and is dropped. The caller still gets success, so IsResolved may be false
    // afterwards.
    CScopedLock lock(m_cs);
    // Copying keeps the record's host name.
    if (dwChanges == m_dwChanges)
        m_ServerAddress = address;
    return hr;
}

BOOL VP_ServerRecord::IsResolved() {
    CScopedLock lock(m_cs);
    return m_ServerAddress.IsResolved();
}

CSocketAddress VP_ServerRecord::GetServerAddress() {
    CScopedLock lock(m_cs);
    CSocketAddress address(m_ServerAddress);
    // A copy takes no host name; an unresolved address is nothing without it.
    if (!address.IsResolved())
        address.SetHostName(m_sHost, static_cast<USHORT>(m_dwPort));
    return address;
}

CSocketAddress VP_ServerRecord::GetLocalAddress() {
    // No lock is needed, as the member is const and fixed at construction.
    return m_LocalAddress;
}

int VP_ServerRecord::GetState() {
    CScopedLock lock(m_cs);
    return m_nState;
}

void VP_ServerRecord::SetState(int nState) {
    CScopedLock lock(m_cs);
    m_nState = nState;
}

VP_ConnectionFactory VP_ServerRecord::GetFactory() {
    CScopedLock lock(m_cs);
    return m_pfnFactory;
}

void VP_ServerRecord::SetFactory(VP_ConnectionFactory pfnFactory) {
    CScopedLock lock(m_cs);
    m_pfnFactory = pfnFactory;
}
