/*
 * Hands out channel indexes and holds back those on which late packets may still come. Opens are
 * numbered as they are queued, and Remove stamps a retired index with the count so far. OnReceived
 * compares these stamps to release indexes, while OnServerClose and FreeRetired release them
 * directly.
 */
#include "comm/ChannelTable.h"

CChannelTable::CChannelTable() : m_Entries(kInitialSize) {}

DWORD CChannelTable::Add(CEndPoint* pEndPoint) {
    const DWORD dwStart = m_dwCursor;
    DWORD dwIndex = dwStart;
    while (!IsFree(dwIndex)) {
        // The step wraps to 1, so index 0 is not handed out. With 40 entries, 39 is followed by 1;
        // if 1 to 39 are all taken, the new entry gets index 40.
        dwIndex = dwIndex + 1 < Size() ? dwIndex + 1 : 1;
        if (dwIndex == dwStart) {
            dwIndex = Size();
            m_Entries.emplace_back();
            break;
        }
    }
    m_Entries[dwIndex] = Entry{pEndPoint};
    m_dwCursor = dwIndex + 1 < Size() ? dwIndex + 1 : 1;
    return dwIndex;
}

CEndPoint* CChannelTable::Find(DWORD dwIndex) const {
    return dwIndex != 0 && dwIndex < Size() ? m_Entries[dwIndex].pEndPoint : nullptr;
}

bool CChannelTable::Remove(DWORD dwIndex, CEndPoint* pEndPoint) {
    if (!pEndPoint || Find(dwIndex) != pEndPoint)
        return false;
    Entry& entry = m_Entries[dwIndex];
    const bool bMayGetLatePackets = entry.qwOpenStamp != 0 && !entry.bServerClosed;
    entry = Entry{};
    if (bMayGetLatePackets) {
        entry.bRetired = true;
        m_Retired.push_back({m_qwOpens, dwIndex});
    }
    return true;
}

void CChannelTable::OnOpenSent(DWORD dwIndex) {
    if (Find(dwIndex) && m_Entries[dwIndex].qwOpenStamp == 0)
        m_Entries[dwIndex].qwOpenStamp = ++m_qwOpens;
}

void CChannelTable::OnServerClose(DWORD dwIndex) {
    if (Find(dwIndex)) {
        m_Entries[dwIndex].bServerClosed = true;
    } else if (IsRetired(dwIndex)) {
        m_Entries[dwIndex].bRetired = false;
        std::erase_if(m_Retired, [dwIndex](const Retired& retired) { return retired.dwIndex == dwIndex; });
    }
}

void CChannelTable::OnReceived(DWORD dwIndex) {
    if (!Find(dwIndex))
        return;
    const uint64_t qwStamp = m_Entries[dwIndex].qwOpenStamp;
    // A channel closed after 5 opens is retired with stamp 5: a packet on open 6 frees it, one on
    // open 5 does not. Stamps never decrease along the queue, so the loop can stop at the first
    // that fails.
    while (!m_Retired.empty() && m_Retired.front().qwStamp < qwStamp) {
        m_Entries[m_Retired.front().dwIndex].bRetired = false;
        m_Retired.pop_front();
    }
}

void CChannelTable::FreeRetired() {
    for (const Retired& retired : m_Retired)
        m_Entries[retired.dwIndex].bRetired = false;
    m_Retired.clear();
}
