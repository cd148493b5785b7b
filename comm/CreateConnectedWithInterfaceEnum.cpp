// Link set-up: a connection to the accelerator server through the machine's
// point-to-point interfaces (dial-up links) one by one, then over the local
// network, remembering for the rest of the process whether the local network
// worked.

#include "comm/CommErrors.h"
#include "comm/VPSocket.h"

#include <atomic>

namespace {

// Set when a connection over the local network worked; such a machine tries
// that way first from then on. Connections of several threads may each see
// either value: it only decides the order of attempts.
std::atomic<BOOL> s_bLANSuccess{FALSE};

// Room for ten interfaces.
constexpr int kMaxInterfaces = 10;

bool IsDialUpEntry(const INTERFACE_INFO& entry) {
    return (entry.iiFlags & IFF_UP) && (entry.iiFlags & IFF_POINTTOPOINT) &&
           !(entry.iiFlags & IFF_LOOPBACK) && entry.iiAddress.AddressIn.sin_addr.s_addr != INADDR_ANY;
}

} // namespace

HRESULT VPSocket::CreateConnectedWithInterfaceEnum(const CSocketAddress& addrRemote, CSocketAddress* pLocal,
                                                   const void* pConnectData, DWORD dwDataLength) {
    if (!pLocal)
        return E_FAIL;
    if (pLocal->GetFamily() == 0)
        pLocal->SetFamily(AF_INET);
    // Every attempt starts from a created socket; a failed one leaves the
    // socket closed and the local address at 0.0.0.0 port 0.
    const auto attempt = [&]() -> HRESULT {
        if (!IsCreated()) {
            const HRESULT hr = Create();
            if (FAILED(hr))
                return hr;
        }
        const HRESULT hr = ConnectFrom(*pLocal, addrRemote, pConnectData, dwDataLength);
        if (FAILED(hr)) {
            pLocal->SetAddr(INADDR_ANY, 0);
            Close();
        }
        return hr;
    };

    bool bTriedLANFirst = false;
    if (pLocal->GetAddress() != INADDR_ANY || s_bLANSuccess) {
        bTriedLANFirst = pLocal->GetAddress() == INADDR_ANY;
        const HRESULT hr = attempt();
        if (SUCCEEDED(hr))
            return hr;
        if (bTriedLANFirst)
            s_bLANSuccess = FALSE;
    }

    if (!IsCreated()) {
        const HRESULT hr = Create();
        if (FAILED(hr))
            return hr;
    }
    INTERFACE_INFO interfaces[kMaxInterfaces];
    DWORD cbReturned = 0;
    HRESULT hr = IoControl(SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces, sizeof interfaces, &cbReturned);
    if (FAILED(hr))
        return hr;
    const int nEntries = static_cast<int>(cbReturned / sizeof(INTERFACE_INFO));

    int nDialUp = 0;
    hr = VP_E_NONETWORK;
    for (int i = 0; i < nEntries; ++i) {
        if (!IsDialUpEntry(interfaces[i]))
            continue;
        ++nDialUp;
        if (!IsCreated()) {
            hr = Create();
            if (FAILED(hr))
                continue;
        }
        sockaddr_in addrInterface = interfaces[i].iiAddress.AddressIn;
        addrInterface.sin_port = 0;
        pLocal->SetAddr(addrInterface);
        const BOOL bDontRoute = TRUE;
        SetSockOpt(SO_DONTROUTE, &bDontRoute, sizeof bDontRoute);
        hr = attempt();
        if (SUCCEEDED(hr))
            return hr;
    }

    // The 1 stands for the loopback entry: a dial-up machine with no other
    // interface never tries the local network.
    if (bTriedLANFirst || nEntries - nDialUp - 1 <= 0)
        return hr;
    pLocal->SetAddr(INADDR_ANY, 0);
    hr = attempt();
    s_bLANSuccess = SUCCEEDED(hr);
    return hr;
}
