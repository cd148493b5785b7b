#pragma once

// VPSocketFactory: every socket of the system is made and destroyed here.
// Owners of sockets (connections, listeners, server links) give their sockets
// back with DestroySocket.

#include "comm/VPSocket.h"

class VPSocketFactory {
public:
    // Type 0 makes a VPSocketTCP (MTU 1460); any other type is E_INVALIDARG.
    static HRESULT CreateSocket(int nType, VPSocket** ppSocket);
    // Deletes the socket whatever its reference count; null is ignored.
    static HRESULT DestroySocket(VPSocket* pSocket);
};
