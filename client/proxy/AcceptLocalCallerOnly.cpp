#include "client/proxy/AcceptLocalCallerOnly.h"

#include "comm/VPSocket.h"

namespace {

constexpr int kMaxInterfaces = 10;

bool IsInterfaceAddress(VPSocket* pSocket, ULONG ulCaller) {
    INTERFACE_INFO interfaces[kMaxInterfaces];
    DWORD cbReturned = 0;
    if (!pSocket || FAILED(pSocket->IoControl(SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces,
                                              sizeof interfaces, &cbReturned)))
        return ulCaller == htonl(INADDR_LOOPBACK);
    for (int i = static_cast<int>(cbReturned / sizeof(INTERFACE_INFO)) - 1; i >= 0; --i) {
        if (interfaces[i].iiAddress.AddressIn.sin_addr.s_addr == ulCaller)
            return true;
    }
    return false;
}

} // namespace

int CALLBACK AcceptLocalCallerOnly(LPWSABUF lpCallerId, LPWSABUF, LPQOS, LPQOS, LPWSABUF, LPWSABUF, GROUP*,
                                   DWORD_PTR dwCallbackData) {
    if (!lpCallerId || !lpCallerId->buf || lpCallerId->len != sizeof(sockaddr_in))
        return CF_REJECT;
    const auto* pCaller = reinterpret_cast<const sockaddr_in*>(lpCallerId->buf);
    if (pCaller->sin_family != AF_INET)
        return CF_REJECT;
    return IsInterfaceAddress(reinterpret_cast<VPSocket*>(dwCallbackData), pCaller->sin_addr.s_addr)
               ? CF_ACCEPT
               : CF_REJECT;
}
