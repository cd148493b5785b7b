/*
 * Ends a client's connection in one of two ways, both doing nothing for a null or closed socket.
 * CloseClientSocket commits, has LingerForPeer shut the sending side and read until the client
 * closes, then closes. ResetClientSocket skips all that and makes the close abortive.
 */
#include "client/proxy/ClientSocketClose.h"

#include "comm/CommErrors.h"

#include <platform/kernel.h>

namespace {

// TRUE while the client may still send: nothing more to read now.
BOOL ReadOut(VPSocket* pSocket) {
    // What is read is thrown away. An orderly end (0 bytes) and any error but would-block both
    // give FALSE, which ends the caller's wait.
    for (;;) {
        char buffer[4096];
        DWORD cbRead = sizeof buffer;
        const HRESULT hr = pSocket->Recv(buffer, &cbRead, 0);
        if (FAILED(hr))
            return hr == HRESULT_FROM_WSA(WSAEWOULDBLOCK);
        if (cbRead == 0)
            return FALSE;
    }
}

void LingerForPeer(VPSocket* pSocket, HANDLE hStopEvent, DWORD dwLingerWait) {
    HANDLE hEvent = nullptr;
    if (FAILED(pSocket->GetEventHandle(&hEvent)))
        return;
    // A selected socket shuts its side down only as a blocking one; the new
    // selection then records at once what has come meanwhile.
    if (SUCCEEDED(pSocket->SetNonBlocking(FALSE)) && SUCCEEDED(pSocket->Shutdown(dwLingerWait, SD_SEND)) &&
        pSocket->IsOpen() && SUCCEEDED(pSocket->SetNonBlocking(TRUE)) &&
        SUCCEEDED(pSocket->EventSelect(FD_READ | FD_CLOSE))) {
        const HANDLE handles[] = {hEvent, hStopEvent};
        const DWORD dwStart = GetTickCount();
        // Reading comes before waiting, since bytes may be there already. The limit covers the
        // whole loop: after 500 of 2000 ms the next wait gets 1500. The unsigned difference stays
        // right when the tick count wraps.
        while (ReadOut(pSocket)) {
            const DWORD dwWaited = GetTickCount() - dwStart;
            // Only the socket's event, index 0, leads to another round; the stop event or the time
            // limit ends the loop.
            if (dwWaited >= dwLingerWait || WaitForMultipleObjects(hStopEvent ? 2 : 1, handles, FALSE,
                                                                   dwLingerWait - dwWaited) != WAIT_OBJECT_0)
                break;
            LONG lEvents = 0;
            pSocket->GetNetworkEvents(&lEvents);
        }
    }
    CloseHandle(hEvent);
}

} // namespace

void ResetClientSocket(VPSocket* pSocket) {
    if (!pSocket || !pSocket->IsOpen())
        return;
    // Linger switched on with a time of 0 turns the close into a reset, so it has to be set before
    // Close.
    const LINGER abortive{1, 0};
    pSocket->SetSockOpt(SO_LINGER, &abortive, sizeof abortive);
    pSocket->Close();
}

void CloseClientSocket(VPSocket* pSocket, BOOL bPeerClosed, HANDLE hStopEvent, DWORD dwLingerWait) {
    if (!pSocket || !pSocket->IsOpen())
        return;
    pSocket->Commit();
    if (!bPeerClosed && !(hStopEvent && WaitForSingleObject(hStopEvent, 0) == WAIT_OBJECT_0))
        LingerForPeer(pSocket, hStopEvent, dwLingerWait);
    pSocket->Close();
}
