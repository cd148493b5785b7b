#pragma once

// The accelerator server of one protocol (0 HTTP, 1 POP3, 2 SMTP): its host
// and port as the settings give them, the resolved address, the local
// address links start from, and the factory of the protocol's connections.
//
// The client program's thread changes a record (reload, Direct Mode) while
// connection workers read it, so every member is read and written under the
// record's own lock, and readers get copies. A name look-up never runs under
// the lock: Resolve looks up a copy and stores the answer only when the
// record still names the same server.

#include "client/proxy/VP_ConnectionFactory.h"
#include "comm/SocketAddress.h"
#include "runtime/CritSec.h"

#include <platform/cstring.h>

// The states of a record.
enum enServerState : int {
    SRV_NEW = 0,       // as constructed
    SRV_CHANGED = 3,   // SetServer changed host or port
    SRV_UNCHANGED = 4, // SetServer found them as they were
};

class VP_ServerRecord {
public:
    explicit VP_ServerRecord(VP_ConnectionFactory pfnFactory);
    VP_ServerRecord(const VP_ServerRecord&) = delete;
    VP_ServerRecord& operator=(const VP_ServerRecord&) = delete;

    // A host that differs (byte comparison) or a port that differs: state
    // SRV_CHANGED, both stored, the address unresolved; else SRV_UNCHANGED.
    // A port beyond 65535 is refused with E_INVALIDARG and changes nothing.
    HRESULT SetServer(const char* pszHost, DWORD dwPort);
    // 0 when the address is resolved, else the result of resolving it.
    HRESULT Resolve();
    BOOL IsResolved();
    CSocketAddress GetServerAddress();
    // The any-address 0.0.0.0:0 from which links are set up.
    CSocketAddress GetLocalAddress();

    int GetState();
    void SetState(int nState);
    VP_ConnectionFactory GetFactory();
    void SetFactory(VP_ConnectionFactory pfnFactory);

private:
    CCritSec m_cs;
    CString m_sHost;
    DWORD m_dwPort = 0;
    const CSocketAddress m_LocalAddress;
    CSocketAddress m_ServerAddress;
    int m_nState = SRV_NEW;
    VP_ConnectionFactory m_pfnFactory;
    // Counts SetServer's changes, so that a look-up of an older server is
    // not stored.
    DWORD m_dwChanges = 0;
};
