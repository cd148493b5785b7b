#pragma once

// The process-wide links to the accelerator server, one per protocol: HTTP
// (index 0) keeps its link without channels; POP3 (1) and SMTP (2) take
// theirs down with their last channel. Made at first use; their links end
// when the proxy stops (DisconnectProxyServerConnections), since link threads
// still running when the process exits would outlive the platform's state.
// Their channels are set up and released under the login lock (LoginLock.h).

#include "comm/ServerConnection.h"

// iServerIndex 0 to 2.
CServerConnection& ProxyServerConnection(int iServerIndex);

// Takes every link down, under the login lock (waited for at most
// dwLockTimeout ms; a link whose lock cannot be had is left, with a log line).
void DisconnectProxyServerConnections(DWORD dwLockTimeout);
