/*
 * Keeps one loopback port open for local clients and replaces its socket only when a setting has
 * changed. SetPort and SetTarget store values and raise m_bReopen on a difference; the next Listen
 * then makes and binds a new socket, or else listens on the one it has. Storing either value also
 * takes back a removal mark.
 */
#include "client/proxy/VP_Listener.h"

#include "comm/VPSocketFactory.h"

#include <cstring>

namespace {

// Winsock's "as many as the system allows": a listener that takes many
// callers at once (a browser opening a page's pictures) must not have their
// connection requests dropped while the manager thread accepts.
constexpr int kListenBacklog = SOMAXCONN;
constexpr DWORD kShutdownWait = 3000;

} // namespace

BOOL ParsePortNumber(const char* pszText, size_t cchText, DWORD* pdwPort) {
    // Five digits are at most 99999, so the sum below cannot overflow. Leading zeros count as
    // digits: "00080" gives 80, "000080" is refused.
    if (!pszText || cchText == 0 || cchText > 5)
        return FALSE;
    DWORD dwPort = 0;
    for (size_t i = 0; i < cchText; ++i) {
        if (pszText[i] < '0' || pszText[i] > '9')
            return FALSE;
        dwPort = dwPort * 10 + static_cast<DWORD>(pszText[i] - '0');
    }
    if (dwPort == 0 || dwPort > 0xFFFF)
        return FALSE;
    *pdwPort = dwPort;
    return TRUE;
}

VP_Listener::VP_Listener(int nType) : m_nType(nType) {}

VP_Listener::~VP_Listener() {
    VPSocketFactory::DestroySocket(m_pSocket);
}

HRESULT VP_Listener::SetPort(DWORD dwPort) {
    if (dwPort != m_dwPort)
        m_bReopen = TRUE;
    m_dwPort = dwPort;
    m_bRemove = FALSE;
    return S_OK;
}

HRESULT VP_Listener::SetTarget(const char* pszMapping) {
    // For "mail.example;110;" the separators are at 12 and 16: the host is the first 12 characters
    // and the port text has 16 - 12 - 1 = 3.
    const char* pszFirst = pszMapping ? std::strchr(pszMapping, ';') : nullptr;
    const char* pszSecond = pszFirst ? std::strchr(pszFirst + 1, ';') : nullptr;
    if (!pszSecond)
        return E_INVALIDARG;
    m_sTargetHost = CString(pszMapping, static_cast<int>(pszFirst - pszMapping));
    DWORD dwTargetPort = 0;
    if (!ParsePortNumber(pszFirst + 1, static_cast<size_t>(pszSecond - pszFirst - 1), &dwTargetPort))
        return E_INVALIDARG;
    if (dwTargetPort != m_dwTargetPort)
        m_bReopen = TRUE;
    m_dwTargetPort = dwTargetPort;
    m_bRemove = FALSE;
    return S_OK;
}

HRESULT VP_Listener::Listen() {
    if (m_bReopen) {
        // The old socket goes first, so that it no longer holds the port when the new one is bound
        // to it.
        VPSocketFactory::DestroySocket(m_pSocket);
        m_pSocket = nullptr;
        HRESULT hr = VPSocketFactory::CreateSocket(0, &m_pSocket);
        if (FAILED(hr))
            return hr;
        if (!m_pSocket->IsBound()) {
            CSocketAddress local;
            local.SetAddr(htonl(INADDR_LOOPBACK), static_cast<USHORT>(m_dwPort));
            hr = m_pSocket->Bind(local);
            if (FAILED(hr))
                return hr;
        }
        m_bReopen = FALSE;
    }
    HRESULT hr = m_pSocket->Listen(kListenBacklog);
    if (SUCCEEDED(hr))
        hr = m_pSocket->EventSelect(FD_ACCEPT);
    if (FAILED(hr))
        return hr;
    m_bListening = TRUE;
    return S_OK;
}

HRESULT VP_Listener::StopListening() {
    if (m_pSocket && m_pSocket->IsOpen())
        m_pSocket->Shutdown(kShutdownWait, SD_BOTH);
    m_bListening = FALSE;
    return S_OK;
}
