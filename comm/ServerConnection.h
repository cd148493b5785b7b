#pragma once

// One link to the accelerator server carrying many channels: opens the link
// through the machine's interfaces, logs in, hands out channels
// (CSyncEndPoint) and delivers the server's packets to them.

#include "comm/CommErrors.h"
#include "comm/EPLogin.h"
#include "comm/PacketReader.h"
#include "comm/ReadAhead.h"
#include "comm/SocketAddress.h"
#include "comm/SyncEndPoint.h"
#include "comm/ThreadedConnection.h"

#include <platform/cstring.h>

// Why a link ended, as its channels learn it (CEndPoint::GetCloseResult).
// The server closed the link.
inline constexpr HRESULT VP_E_LINK_CLOSED = HRESULT_FROM_WSA(WSAECONNRESET);
// The client took the link down.
inline constexpr HRESULT VP_E_LINK_ABORTED = HRESULT_FROM_WSA(WSAECONNABORTED);
// The server broke the framing: VP_E_BAD_PACKET (comm/PacketReader.h).

// How long a login waits for the server's reply. Long enough for a server
// whose authentication back end is slow to answer with its own "timed out"
// status; short enough that the callers queued on their login lock behind an
// unanswered login do not wait without end.
inline constexpr DWORD VP_DEFAULT_LOGIN_TIMEOUT = 30000;

class CServerConnection : public CThreadedConnection {
public:
    // A persistent connection keeps its link up without channels.
    explicit CServerConnection(BOOL bPersistent);
    ~CServerConnection() override;

    // A new channel on the link, opened (and logged in when bAuthenticate)
    // first when the link is down. VP_S_LOGGEDIN with the channel; otherwise
    // a login refusal (VP_E_LOGIN | state), VP_E_LOGIN_NO_REPLY (also when
    // the login time-out passes), VP_E_LOGIN_CANCELLED, a negative server
    // message code, or the failure of the link set-up, with no channel. A
    // login that does not succeed takes its link down.
    HRESULT Connect(const CSocketAddress& ia, CSocketAddress* localAddr, BOOL bAuthenticate,
                    LPCSTR lpszUserName, LPCSTR lpszUsePwd, BOOL bDisconnectFirst, HANDLE hCancelEvent,
                    CSyncEndPoint** pEndPoint);
    // Closes the channel and gives up the caller's reference; the last
    // channel of a connection that is not persistent takes the link down.
    LONG ReleaseEndPoint(CSyncEndPoint* pEndPoint);
    // Takes the link down: the queued packets go out, the threads stop, every
    // channel is told and the socket is destroyed.
    LONG Disconnect();
    // The text of the last server message, empty when none; a copy, since a
    // new link replaces it.
    CString GetServerMessageText();
    LONG GetServerMessageCode() const { return m_lServerMessageCode; }
    LONG GetLoginState() const { return m_lLoginState; }
    // The bound of the login wait, in milliseconds (VP_DEFAULT_LOGIN_TIMEOUT
    // until set), for logins that start afterwards.
    void SetLoginTimeout(DWORD dwMilliseconds) { m_dwLoginTimeout = dwMilliseconds; }

protected:
    HRESULT ReadPacket() override;
    void OnLinkLost(HRESULT hr) override;

private:
    HRESULT _Connect(const CSocketAddress& ia, CSocketAddress* localAddr);
    HRESULT _CreateAndRegisterEndPoint(CSyncEndPoint** ppEndPoint, HANDLE hStopEvent);
    HRESULT SendAuthReq(LPCSTR lpszUserName, LPCSTR lpszUsePwd);
    HRESULT WaitForLogin(CSyncEndPoint* pEndPoint, HANDLE hCancelEvent);
    void Drop(LONG lCode);
    // Receives what the reader's current part wants: S_OK when it is whole,
    // S_FALSE when nothing more is there now or the server closed, else the
    // failure.
    HRESULT ReceiveWanted();
    HRESULT OnLinkPacket(CAdvBuf packet, DWORD cbSize);
    void SetServerMessage(LONG lCode, const CString& sText);
    void ResetReceiveState();

    const BOOL m_bPersistent;
    std::atomic<DWORD> m_dwLoginTimeout = VP_DEFAULT_LOGIN_TIMEOUT;
    LONG m_lChannels = 0;
    std::atomic<LONG> m_lServerMessageCode = 0;
    CString m_sServerMessage;
    bool m_bDroppedByServer = false;

    // The receive thread's packet in progress, and the bytes read ahead of it.
    CPacketReader m_Reader;
    CReadAhead m_ReadAhead;
    CEndPoint* m_pReceiver = nullptr; // referenced while its packet comes in
};
