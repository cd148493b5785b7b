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
    auto* pListening = reinterpret_cast<VPSocket*>(dwCallbackData);
    const ULONG ulLoopback = htonl(INADDR_LOOPBACK);
    // Only this machine reaches a listener bound to the loopback address, so
    // a caller from that address needs no look at the interface list (a
    // system query per connection).
    if (pListening && pListening->LocalAddress().GetAddress() == ulLoopback &&
        pCaller->sin_addr.s_addr == ulLoopback)
        return CF_ACCEPT;
    return IsInterfaceAddress(pListening, pCaller->sin_addr.s_addr) ? CF_ACCEPT : CF_REJECT;
}
