/*
 * Holds an IPv4 endpoint that can start as a bare host name and gain its address later. The
 * SetAddr overloads taking binary input go through StoreRecord and are resolved at once, while the
 * text overload and SetHostName clear the flag first. Resolve feeds the stored name and port back
 * through the text overload, so both routes share one look-up path.
 */
#include "comm/SocketAddress.h"

#include "comm/CommErrors.h"

#include <cstring>

CSocketAddress::CSocketAddress() : m_addr{}, m_nAddrLen(sizeof(sockaddr_in)), m_bResolved(FALSE) {
    m_addr.sin_family = AF_INET;
}

CSocketAddress::CSocketAddress(const sockaddr_in& addr)
    : m_addr(addr), m_nAddrLen(sizeof(sockaddr_in)), m_bResolved(TRUE) {}

CSocketAddress::CSocketAddress(const CSocketAddress& other)
    : m_addr(other.m_addr), m_nAddrLen(sizeof(sockaddr_in)), m_bResolved(other.m_bResolved) {}

CSocketAddress& CSocketAddress::operator=(const CSocketAddress& other) {
    m_addr = other.m_addr;
    m_bResolved = other.m_bResolved;
    return *this;
}

void CSocketAddress::StoreRecord(const sockaddr_in& addr) {
    m_addr = addr;
    m_sHostName.Empty();
    m_bResolved = TRUE;
}

HRESULT CSocketAddress::SetAddr(ULONG ulAddress, USHORT nPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(nPort);
    addr.sin_addr.s_addr = ulAddress;
    StoreRecord(addr);
    return S_OK;
}

HRESULT CSocketAddress::SetAddr(const sockaddr_in& addr) {
    StoreRecord(addr);
    return S_OK;
}

HRESULT CSocketAddress::SetAddr(const char* pszHost, USHORT nPort, BOOL bResolve) {
    m_sHostName = pszHost;
    m_addr.sin_port = htons(nPort);
    // Until a branch below succeeds, m_addr pairs the new port with the previous IP address; only
    // this flag tells that they don't belong together.
    m_bResolved = FALSE;
    WSASetLastError(0);

    if (!pszHost) {
        m_addr.sin_addr.s_addr = INADDR_ANY;
        m_bResolved = TRUE;
        return S_OK;
    }
    const ULONG ulDotted = inet_addr(pszHost);
    if (ulDotted != INADDR_NONE) {
        m_addr.sin_addr.s_addr = ulDotted;
        m_bResolved = TRUE;
        return S_OK;
    }
    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK or ask IsResolved. Name and port
    // are already stored, so a later Resolve can finish the work.
    if (!bResolve)
        return S_FALSE;

    const hostent* pHost = gethostbyname(pszHost);
    if (!pHost)
        return HRESULT_FROM_WSA(WSAGetLastError());
    // The length check guards the fixed 4-byte copy below. Those bytes are already in network
    // order, so they are stored unswapped.
    if (pHost->h_addrtype != AF_INET || pHost->h_length != 4 || !pHost->h_addr_list[0])
        return HRESULT_FROM_WSA(WSANO_DATA);
    ULONG ulFound;
    std::memcpy(&ulFound, pHost->h_addr_list[0], 4);
    if (ulFound == INADDR_NONE)
        return HRESULT_FROM_WSA(0);
    m_addr.sin_addr.s_addr = ulFound;
    m_bResolved = TRUE;
    return S_OK;
}

HRESULT CSocketAddress::SetHostName(const char* pszHost, USHORT nPort) {
    m_sHostName = pszHost;
    m_addr.sin_port = htons(nPort);
    m_bResolved = FALSE;
    return S_OK;
}

HRESULT CSocketAddress::Resolve() {
    if (m_bResolved)
        return S_OK;
    if (m_sHostName.IsEmpty() || m_addr.sin_port == 0)
        return HRESULT_FROM_WSA(WSAHOST_NOT_FOUND);
    // SetAddr assigns m_sHostName from its argument, so it gets a separate copy rather than a
    // pointer into the string being overwritten.
    const CString sHost = m_sHostName;
    return SetAddr(sHost, GetPort(), TRUE);
}

HRESULT CSocketAddress::GetAddrString(CString& strAddress) const {
    strAddress = inet_ntoa(m_addr.sin_addr);
    if (strAddress.IsEmpty())
        return HRESULT_FROM_WSA(WSAGetLastError());
    return S_OK;
}

HRESULT CSocketAddress::GetHostName(CString& strHostName) const {
    if (!m_bResolved) {
        if (m_sHostName.IsEmpty())
            return GetAddrString(strHostName);
        strHostName = m_sHostName;
        return S_OK;
    }
    const hostent* pHost =
        gethostbyaddr(reinterpret_cast<const char*>(&m_addr.sin_addr), 4, m_addr.sin_family);
    if (!pHost)
        return HRESULT_FROM_WSA(WSAGetLastError());
    strHostName = pHost->h_name;
    return S_OK;
}
