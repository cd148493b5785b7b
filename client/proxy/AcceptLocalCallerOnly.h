#pragma once

// The accept condition of every listener of the local proxy: the proxy serves
// the programs of this machine only. Together with the listeners' binding to
// the loopback address it keeps callers of other machines (and of other
// network namespaces) out.

#include <platform/sockets.h>

// Admits the caller only when its address is an IPv4 address equal to one of
// this machine's interface addresses. The interface list is asked of the
// listening socket given as dwCallbackData (a VPSocket*), with room for 10
// entries; when that query fails, only 127.0.0.1 is admitted. A listener
// bound to 127.0.0.1 admits a caller from 127.0.0.1 without the query.
// CF_ACCEPT or CF_REJECT.
int CALLBACK AcceptLocalCallerOnly(LPWSABUF lpCallerId, LPWSABUF lpCallerData, LPQOS lpSQOS, LPQOS lpGQOS,
                                   LPWSABUF lpCalleeId, LPWSABUF lpCalleeData, GROUP* g,
                                   DWORD_PTR dwCallbackData);
