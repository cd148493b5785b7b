#pragma once

// One browser connection on the local HTTP proxy port in Direct Mode: no
// accelerator server and no login. The browser's first request is made fit
// for its origin server (DirectRequest.h), the origin is connected to
// directly, the request goes to it, and its response comes back unchanged;
// when the origin closes, the browser's connection is closed in order.

#include "client/proxy/DirectRequest.h"
#include "client/proxy/VP_Connection.h"

class VP_HTTPDirectConnection : public VP_Connection {
public:
    explicit VP_HTTPDirectConnection(VP_ConnectionManager* pMgr);
    // Destroys the origin socket; closes the event duplicates.
    ~VP_HTTPDirectConnection() override;

    HRESULT Main() override;
    // Kind and lParam with protocol index 0.
    HRESULT PostStatus(int nKind, LPARAM lParam) override;
    virtual void NotifyStarted();
    virtual void NotifyEnded();

    // One block from the browser: the head until it is whole, then the
    // request's body to the origin; bytes beyond the body are dropped.
    HRESULT ProcessClientDataBlock(const BYTE* pData, DWORD cbData) override;
    // Connects to the origin: the name is looked up on this worker, from a
    // copy of the manager's local address, without any lock.
    HRESULT ServerConnect(const char* pszHost, DWORD dwPort);

private:
    // Until the origin has closed, the browser's end has come before its
    // request was whole, the stop event, or a failure.
    HRESULT Relay();
    void OnServerEvent();
    // The browser gets an error page for a request that is not served.
    void ReplyError(HRESULT hr);

    VPSocket* m_pServerSocket = nullptr;
    HANDLE m_hClientEvent = nullptr;
    HANDLE m_hServerEvent = nullptr;
    // Client event, own stop event, server event.
    HANDLE m_WaitList[3] = {};
    DWORD m_dwWaitCount = 0;
    CDirectRequest m_Request;
    BOOL m_bServerClosed = FALSE;
    BOOL m_bRequestSent = FALSE;
    // Body bytes of the request still to go to the origin.
    ULONGLONG m_cbBodyLeft = 0;
};
