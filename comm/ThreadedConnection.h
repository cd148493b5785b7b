#pragma once

// A server link run by two threads of its own: the receive thread splits the
// byte stream into packets (ReadPacket of the derived class) and the send
// thread writes the queued packets in order, each whole with one Write.
//
// The send queue is bounded in bytes (CLinkLimits::cbSendQueue): a channel's
// data waits for room, so a link that stalls holds little, and the writer
// goes at the link's pace. A packet always goes into an empty queue, and the
// link's own packets and the channels' closes never wait (a channel closes
// once, and its close must reach the server), so the bound is passed by at
// most a packet per closing channel. A waiting writer is released by room,
// by the end of the link, by its stop event or by its thread's termination;
// the end of a link that makes no progress comes from the socket's write
// time-outs.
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
    HRESULT SendWhenRoom(const CEndPoint* pEndPoint, CAdvBuf& packet, DWORD cbSize, DWORD dwClass,
                         HANDLE hStopEvent) override;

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

    // Wakes the writers waiting for room: the link is gone.
    void CloseAllEndPoints(LONG lCode, HRESULT hrEnd) override;

    VPSocket* m_pSocket = nullptr;
    std::atomic<LONG> m_lLoginState;

private:
    struct QueuedPacket {
        CAdvBuf packet;
        DWORD cbSize;
        DWORD dwIndex;        // 0: a packet of the link itself
        DWORD cbSent = 0;     // what went out at once
        bool bTraced = false; // its header is in the trace
    };

    static unsigned __stdcall ReceiveThreadProc(void* pv);
    static unsigned __stdcall SendThreadProc(void* pv);
    void ReceiveLoop();
    void SendLoop();
    void EndLinkOnReceiveThread(HRESULT hr);
    // Queues a packet of the channel at dwIndex (of pSender, when given)
    // under the registry lock: S_OK, S_FALSE when bWait and the queue has no
    // room for it (the packet is left with the caller), or a refusal (the
    // packet is freed).
    HRESULT QueueChannelPacket(DWORD dwIndex, const CEndPoint* pSender, CAdvBuf& packet, DWORD cbSize,
                               DWORD dwClass, bool bWait);
    // Under the queue lock: false when the queue cannot grow.
    bool PushLocked(QueuedPacket&& queued, bool bFront);
    // Under the queue lock: sends the one queued packet from the calling
    // thread when the link is idle; true when it went out whole.
    bool SendAtOnceLocked();
    // The send thread is done with a packet of cbPacket bytes.
    void MakeRoom(DWORD cbPacket);
    HRESULT DrainSendQueue();
    void FreeSendQueue();

    CCritSec m_csQueue;
    std::deque<QueuedPacket> m_SendQueue;
    // The bytes of the queued packets and of the one being written.
    DWORD m_cbQueued = 0;
    // The send thread writes a packet it took from the queue.
    bool m_bWriting = false;
    // Manual reset: set when room is made or the link ends, for every waiter.
    CWinEvent m_evSendRoom;
    CWinEvent m_evSendWake;
    CWinEvent m_evSendStop;
    CWinEvent m_evRecvStop;
    CWinEvent m_evSendFailed;
    HRESULT m_hrSendFailure = S_OK;
    HANDLE m_hRecvThread = nullptr;
    HANDLE m_hSendThread = nullptr;
};
