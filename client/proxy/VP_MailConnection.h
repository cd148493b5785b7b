#pragma once

// The common worker of the connections that go through the accelerator
// server (the HTTP tunnel, SMTP and POP3): it logs in through the credential
// object AuthUI under the process's login lock, opens a channel on the
// protocol's server connection, lets the derived class prepare its protocol
// processor, relays blocks between the local client and the channel, and
// closes down, telling the client program of start, end and errors (0x9E0).
//
// Once a link of the protocol is up and logged in, a new connection opens
// its channel on it at once, without the credential object: nothing is read
// or stored for it.

#include "client/proxy/VP_Connection.h"
#include "comm/ServerConnection.h"

struct IAuthUI;

class VP_MailConnection : public VP_Connection {
public:
    // iServerIndex: 0 HTTP, 1 POP3, 2 SMTP; the connection uses that
    // protocol's process-wide server connection.
    VP_MailConnection(VP_ConnectionManager* pMgr, int iServerIndex);
    ~VP_MailConnection() override;

    HRESULT Main() override;
    // Kind and lParam with the connection's protocol index.
    HRESULT PostStatus(int nKind, LPARAM lParam) override;
    // Writes the reply chosen by hr in the protocol's form (MailErrorReply.h)
    // to the client and posts an error notice (always). 0, or the failure of
    // the write.
    virtual HRESULT ReplyError(HRESULT hr);
    virtual HRESULT ProcessServerDataBlock(const BYTE* pData, DWORD cbData) = 0;
    virtual HRESULT CreateObjects() = 0;
    virtual HRESULT Prepare() = 0;
    virtual HRESULT ReleaseObjects() = 0;
    // The channel ended; nothing unless a derived class has more to do.
    virtual void OnServerEndPointClosed();
    // How long the relay waits for the server once the client has closed its
    // side: the manager's m_dwHalfCloseWait, unless a derived class knows
    // that nothing more can come.
    virtual DWORD HalfCloseWait();

    // A login the server refused for its credentials: the only result that
    // prompts again and that takes the link down before the next login.
    static BOOL IsLoginRefusal(HRESULT hr);

protected:
    CServerConnection& m_ServerConnection;
    const int m_iServerIndex;
    BOOL m_bServerClosed = FALSE;
    // The client's connection is reset at the end, not closed in order: the
    // channel ended by the link's failure, not by the server's close (set
    // before OnServerEndPointClosed, which may decide otherwise).
    BOOL m_bServerFailed = FALSE;

private:
    // Steps of Main; each gives its HRESULT.
    HRESULT Login();
    // A channel on the link that is up and logged in: TRUE when it worked.
    BOOL ConnectLoggedIn();
    HRESULT PromptAndConnect(IAuthUI* pAuth);
    void StartRelay();
    HRESULT Relay();
    void ReadChannel();
    HRESULT CleanUp();

    // Client event, channel data, close and status events, own stop event.
    HANDLE m_WaitList[5] = {};
    HANDLE m_hClientEvent = nullptr;
};
