/*
 * Makes and deletes sockets. Unless ppSocket itself is null, a failed CreateSocket leaves null in
 * it, which DestroySocket accepts.
 */
#include "comm/VPSocketFactory.h"

#include <new>

HRESULT VPSocketFactory::CreateSocket(int nType, VPSocket** ppSocket) {
    if (!ppSocket)
        return E_POINTER;
    *ppSocket = nullptr;
    if (nType != 0)
        return E_INVALIDARG;
    *ppSocket = new (std::nothrow) VPSocketTCP;
    return *ppSocket ? S_OK : E_OUTOFMEMORY;
}

HRESULT VPSocketFactory::DestroySocket(VPSocket* pSocket) {
    delete pSocket;
    return S_OK;
}
