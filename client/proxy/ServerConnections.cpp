/*
 * Keeps the three server links in function-local statics, all built by the first call whatever its
 * index, and disconnects them under a single hold of the login lock.
 */
#include "client/proxy/ServerConnections.h"

#include "client/proxy/LoginLock.h"
#include "client/proxy/ProxyLog.h"

#include <cassert>

CServerConnection& ProxyServerConnection(int iServerIndex) {
    static CServerConnection http(TRUE);
    static CServerConnection pop3(FALSE);
    static CServerConnection smtp(FALSE);
    assert(iServerIndex >= 0 && iServerIndex <= 2);
    switch (iServerIndex) {
    case 0:
        return http;
    case 1:
        return pop3;
    default:
        return smtp;
    }
}

void DisconnectProxyServerConnections(DWORD dwLockTimeout) {
    CLoginLockHold lock(nullptr, dwLockTimeout);
    // One lock covers all three links, so a timeout leaves every one of them up.
    if (FAILED(lock.Result())) {
        ProxyLog("the links to the server stay up: the login lock was not free (0x%08X)",
                 static_cast<unsigned>(lock.Result()));
        return;
    }
    for (int iServerIndex = 0; iServerIndex < 3; ++iServerIndex)
        ProxyServerConnection(iServerIndex).Disconnect();
}
