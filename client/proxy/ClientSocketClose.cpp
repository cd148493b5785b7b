#include "client/proxy/ClientSocketClose.h"

#include <platform/kernel.h>

void CloseClientSocket(VPSocket* pSocket, BOOL bPeerClosed, DWORD dwLingerWait) {
    if (!pSocket || !pSocket->IsOpen())
        return;
    pSocket->Commit();
    if (!bPeerClosed && SUCCEEDED(pSocket->SetNonBlocking(FALSE))) {
        // A blocking socket's Shutdown only shuts the side down.
        pSocket->Shutdown(dwLingerWait, SD_SEND);
        const DWORD dwStart = GetTickCount();
        for (;;) {
            const DWORD dwWaited = GetTickCount() - dwStart;
            if (dwWaited >= dwLingerWait || FAILED(pSocket->SetReceiveTimeout(dwLingerWait - dwWaited)))
                break;
            char buffer[4096];
            DWORD cbRead = sizeof buffer;
            if (FAILED(pSocket->Recv(buffer, &cbRead, 0)) || cbRead == 0)
                break;
        }
    }
    pSocket->Close();
}
