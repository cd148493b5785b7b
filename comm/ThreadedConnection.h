#pragma once

// A server link run by two threads of its own: the receive thread splits the
// byte stream into packets (ReadPacket of the derived class) and the send
// thread writes the queued packets in order, each whole with one Write.
//
// Only the send thread writes on the link socket, and the socket outlives
// both threads: a link lost on the receive thread ends the send thread before
// the socket's handle is closed, and the socket object is destroyed only by
// paths that have stopped both threads (the next link, Disconnect, the
// destructor).

#include "comm/EndPointRegistry.h"
#include "runtime/WinEvent.h"

#include <atomic>
#include <deque>

class VPSocket;

class CThreadedConnection : public CEndPointRegistry {
public:
    // Queues a registered channel's packet for the send thread. Returns the
    // Win32 codes ERROR_INVALID_HANDLE (no such channel) and ERROR_OUTOFMEMORY
    // as they are, E_UNEXPECTED when the link is down or the class unknown;
    // the packet is freed on every failure.
    HRESULT Send(DWORD dwIndex, CAdvBuf packet, DWORD cbSize, DWORD dwClass) override;

protected:
    // Throws the Win32 error as an unsigned long when an event cannot be made.
    CThreadedConnection();
    ~CThreadedConnection() override;

    // Takes a connected socket as the link: sets its options, marks the link
    // up and starts both threads. On failure the link is down again.
    HRESULT StartThreads(VPSocket* pSocket);
    // Stops both threads (1000 ms each, then terminated). The send thread
    // first writes what is queued while the link is up and logged in; what
    // is left is freed.
    void StopThreads();
    // Closes the link socket gracefully and destroys it; only with both
    // threads stopped.
    void DestroySocket();
    // Queues a packet of the link itself (channel 0) ahead of the channels'
    // packets; it is written whatever the login state.
    HRESULT SendLinkPacket(CAdvBuf packet);
    void WakeSender() { m_evSendWake.Set(); }

    // One step of the receive thread: S_OK when a whole packet was handled
    // and more may follow, S_FALSE when nothing more can be read now, a
    // failure when the link must end.
    virtual HRESULT ReadPacket() = 0;
    // The link ended under the threads: the server closed it (S_OK), a read
    // or a write failed, or ReadPacket failed. Runs on the receive thread.
    virtual void OnLinkLost(HRESULT hr) = 0;

    VPSocket* m_pSocket = nullptr;
    std::atomic<LONG> m_lLoginState;

private:
    struct QueuedPacket {
        CAdvBuf packet;
        DWORD cbSize;
        DWORD dwIndex; // 0: a packet of the link itself
    };

    static unsigned __stdcall ReceiveThreadProc(void* pv);
    static unsigned __stdcall SendThreadProc(void* pv);
    void ReceiveLoop();
    void SendLoop();
    void EndLinkOnReceiveThread(HRESULT hr);
    HRESULT DrainSendQueue();
    void FreeSendQueue();

    CCritSec m_csQueue;
    std::deque<QueuedPacket> m_SendQueue;
    CWinEvent m_evSendWake;
    CWinEvent m_evSendStop;
    CWinEvent m_evRecvStop;
    CWinEvent m_evSendFailed;
    HRESULT m_hrSendFailure = S_OK;
    HANDLE m_hRecvThread = nullptr;
    HANDLE m_hSendThread = nullptr;
};
