#include "comm/VPSocketStartup.h"

#include "comm/AsynWnd.h"
#include "comm/VPLog.h"

#include <platform/cstring.h>

#include <atomic>
#include <memory>

namespace {

// One set per process (each module has its own copy of the library).
std::atomic<LONG> s_lStartCount{0};
std::atomic<BOOL> s_bStarted{FALSE};
WSADATA s_wsaData;
std::unique_ptr<BYTE[]> s_pProtocols;
int s_nProtocols = 0;
BOOL s_bNotifyWindow = FALSE;

} // namespace

BOOL VPSocketStartup(int nMajor, int nMinor, BOOL bStartNotifyWindow) {
    if (++s_lStartCount > 1)
        return TRUE;
    if (WSAStartup(static_cast<WORD>((nMinor << 8) | nMajor), &s_wsaData) != 0)
        return FALSE;

    DWORD dwSize = 0;
    WSAEnumProtocolsA(nullptr, nullptr, &dwSize);
    std::unique_ptr<BYTE[]> pProtocols(new (std::nothrow) BYTE[dwSize]);
    if (!pProtocols)
        return FALSE;
    const int nCount =
        WSAEnumProtocolsA(nullptr, reinterpret_cast<WSAPROTOCOL_INFOA*>(pProtocols.get()), &dwSize);
    if (nCount == SOCKET_ERROR)
        return FALSE;

    s_pProtocols = std::move(pProtocols);
    s_nProtocols = nCount;
    s_bNotifyWindow = FALSE;
    s_bStarted = TRUE;
    if (!bStartNotifyWindow)
        return TRUE;
    // Nothing selects socket events to the window, so the sockets work
    // without it: a process whose window cannot be made goes on without.
    const HRESULT hr = CAsynWnd::Start();
    if (FAILED(hr)) {
        CString sLine;
        sLine.Format("the notification window could not be started (0x%08X); going on without it",
                     static_cast<unsigned>(hr));
        VPLog(sLine);
        return TRUE;
    }
    s_bNotifyWindow = TRUE;
    return TRUE;
}

SOCKET CreateSocket(int nProtocol, DWORD dwFlags) {
    // A start-up under way on another thread may not have filled the
    // catalogue yet: only a started library is read.
    if (!s_bStarted && (!VPSocketStartup(2, 2, TRUE) || !s_bStarted))
        return INVALID_SOCKET;
    auto* pProtocols = reinterpret_cast<WSAPROTOCOL_INFOA*>(s_pProtocols.get());
    for (int i = 0; i < s_nProtocols; ++i) {
        if (pProtocols[i].iProtocol == nProtocol)
            return WSASocketA(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &pProtocols[i], 0,
                              dwFlags);
    }
    return INVALID_SOCKET;
}
