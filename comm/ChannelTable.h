#pragma once

// The channel indexes of one link. Index 0 is the link itself; channels get
// indexes from 1 by next fit: the first free entry from the cursor on,
// wrapping back to 1, and when none is free the table grows by one entry.
//
// An index is free again only when no late packet of its last channel can
// still arrive. A channel closed by the client after its first packet went
// out, before the server closed it, may still get packets the server sent
// before it read the close; the index is retired until the server is known to
// have read that close. The server reads the link in order and sends nothing
// on a channel after reading its close, so that is known once a packet
// arrives on a channel whose first packet was queued after the close, or once
// the server closes the index itself. Retired indexes are freed when the link
// ends.
//
// No lock of its own: its owner serialises every call.

#include <platform/types.h>

#include <cstdint>
#include <deque>
#include <vector>

class CEndPoint;

class CChannelTable {
public:
    static constexpr DWORD kInitialSize = 40;

    CChannelTable();

    // The index for a new channel (may throw std::bad_alloc when the table
    // grows).
    DWORD Add(CEndPoint* pEndPoint);
    // The live channel at an index, or none.
    CEndPoint* Find(DWORD dwIndex) const;
    // Takes the channel out when the index holds it; false otherwise.
    bool Remove(DWORD dwIndex, CEndPoint* pEndPoint);

    // The channel's first packet was queued for the server.
    void OnOpenSent(DWORD dwIndex);
    // The server closed the channel at the index, live or retired: it sends
    // nothing more on it.
    void OnServerClose(DWORD dwIndex);
    // A packet of the server arrived for the live channel at the index.
    void OnReceived(DWORD dwIndex);
    // The link ended: every retired index is free again.
    void FreeRetired();

    DWORD Size() const { return static_cast<DWORD>(m_Entries.size()); }
    bool IsRetired(DWORD dwIndex) const { return dwIndex < Size() && m_Entries[dwIndex].bRetired; }

private:
    struct Entry {
        CEndPoint* pEndPoint = nullptr;
        uint64_t qwOpenStamp = 0; // 0 until the first packet is queued
        bool bServerClosed = false;
        bool bRetired = false;
    };
    struct Retired {
        uint64_t qwStamp; // opens queued up to the close
        DWORD dwIndex;
    };

    bool IsFree(DWORD dwIndex) const { return !m_Entries[dwIndex].pEndPoint && !m_Entries[dwIndex].bRetired; }

    std::vector<Entry> m_Entries;
    DWORD m_dwCursor = 1;
    uint64_t m_qwOpens = 0;
    std::deque<Retired> m_Retired; // in stamp order
};
