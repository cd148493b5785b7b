#pragma once

// CSocketAddress: the IPv4 address and port that sockets, listeners and server
// records keep, with the host name it came from and whether that name has been
// resolved.

#include <platform/cstring.h>
#include <platform/sockets.h>

class CSocketAddress {
public:
    // AF_INET, 0.0.0.0, port 0, no host name, not resolved.
    CSocketAddress();
    // The record as given (so resolved), no host name.
    explicit CSocketAddress(const sockaddr_in& addr);
    // Copying takes the address record and the resolved flag; the host name
    // of the target stays as it was.
    CSocketAddress(const CSocketAddress& other);
    CSocketAddress& operator=(const CSocketAddress& other);

    // The address as given (network order; callers pass 0, the any-address)
    // and the port (host order); resolved, no host name. Returns 0.
    HRESULT SetAddr(ULONG ulAddress, USHORT nPort);
    // The record as given; resolved, no host name. Returns 0.
    HRESULT SetAddr(const sockaddr_in& addr);
    // A dotted address is taken as it is; a host name is looked up when
    // bResolve is set, else the result is S_FALSE and the address unresolved.
    // A failed look-up gives 0x83E80000 | the Windows Sockets error.
    HRESULT SetAddr(const char* pszHost, USHORT nPort, BOOL bResolve);
    // Keeps the name and the port without resolving; clears the resolved flag
    // and leaves the address as it was. Returns 0.
    HRESULT SetHostName(const char* pszHost, USHORT nPort);
    // Resolves the host name unless the address is resolved already; an empty
    // name or port 0 gives 0x83E82AF9 (host not found).
    HRESULT Resolve();

    // The dotted form of the address.
    HRESULT GetAddrString(CString& strAddress) const;
    // Resolved: the name a reverse look-up gives. Not resolved: the host name,
    // or the dotted form when there is none.
    HRESULT GetHostName(CString& strHostName) const;

    const sockaddr* GetSockAddr() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    int GetLength() const { return m_nAddrLen; }
    const sockaddr_in& GetRecord() const { return m_addr; }
    ADDRESS_FAMILY GetFamily() const { return m_addr.sin_family; }
    void SetFamily(ADDRESS_FAMILY family) { m_addr.sin_family = family; }
    // Network order.
    ULONG GetAddress() const { return m_addr.sin_addr.s_addr; }
    // Host order.
    USHORT GetPort() const { return ntohs(m_addr.sin_port); }
    BOOL IsResolved() const { return m_bResolved; }
    const CString& GetHostNameText() const { return m_sHostName; }

private:
    void StoreRecord(const sockaddr_in& addr);

    sockaddr_in m_addr;
    int m_nAddrLen;
    CString m_sHostName;
    BOOL m_bResolved;
};
