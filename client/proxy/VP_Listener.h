#pragma once

// One listening port of the local proxy: the browser's HTTP proxy port, or a
// local mail port whose mapping names the real mail server. Listeners are
// made, changed and dropped by the connection manager under its lock.

#include "comm/VPSocket.h"

#include <platform/cstring.h>

// The kinds of listener; the protocol index of a kind is its value - 1.
enum enListenerType : int {
    LT_HTTP = 1,
    LT_POP3 = 2,
    LT_SMTP = 3,
};

// Reads a port number: decimal digits only, 1 to 65535. FALSE for anything
// else (empty, signs, blanks, other characters, 0, too large).
BOOL ParsePortNumber(const char* pszText, size_t cchText, DWORD* pdwPort);

class VP_Listener {
public:
    // A new listener must be opened: its reopen flag is set.
    explicit VP_Listener(int nType);
    VP_Listener(const VP_Listener&) = delete;
    VP_Listener& operator=(const VP_Listener&) = delete;
    // Destroys the socket through the socket factory.
    virtual ~VP_Listener();

    // A port that differs from the stored one sets the reopen flag; clears
    // the remove mark.
    HRESULT SetPort(DWORD dwPort);
    // Takes a mail port-mapping value: host, ";", port in decimal, ";". The
    // host is stored at once. Without both ";", or with a port that is not a
    // number from 1 to 65535, E_INVALIDARG and the remove mark stays as it
    // was. Otherwise a target port that differs sets the reopen flag, and the
    // remove mark is cleared.
    HRESULT SetTarget(const char* pszMapping);
    // When the reopen flag is set: a new TCP socket bound to 127.0.0.1 and the
    // port (a failure is returned and the flag stays set). Then listens with
    // the system's largest backlog and selects FD_ACCEPT on the socket's
    // network event.
    HRESULT Listen();
    // Shuts the socket down; clears the listening flag.
    HRESULT StopListening();

    int GetType() const { return m_nType; }
    DWORD GetPort() const { return m_dwPort; }
    const CString& GetTargetHost() const { return m_sTargetHost; }
    DWORD GetTargetPort() const { return m_dwTargetPort; }
    BOOL IsListening() const { return m_bListening; }
    BOOL IsMarkedForRemoval() const { return m_bRemove; }
    void MarkForRemoval() { m_bRemove = TRUE; }
    // The listening socket; null until the first Listen.
    VPSocket* GetSocket() const { return m_pSocket; }

private:
    BOOL m_bRemove = FALSE;
    BOOL m_bListening = FALSE;
    BOOL m_bReopen = TRUE;
    const int m_nType;
    DWORD m_dwPort = 0;
    CString m_sTargetHost = "127.0.0.1";
    DWORD m_dwTargetPort = 0;
    VPSocket* m_pSocket = nullptr;
};
