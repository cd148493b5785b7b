#pragma once

#include "sockets/ipv4_endpoint.h"

#include "kernel/readiness_feed.h"

#include <platform/winsock_base.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class Event;

enum class SocketKind { Tcp, Udp };

enum class SocketOption {
    AcceptConn, // get only
    ReuseAddr,  // kept and reported; see README
    DontRoute,
    SendBuffer,     // bytes
    ReceiveBuffer,  // bytes
    SendTimeout,    // milliseconds, 0 = none
    ReceiveTimeout, // milliseconds, 0 = none
    Error,          // get only: a Winsock error number, cleared by reading
    Type,           // get only: 1 stream, 2 datagram
    Protocol,       // get only: 6 TCP, 17 UDP
    NoDelay,
};

struct LingerOption {
    bool on = false;
    int seconds = 0;
};

struct IoFlags {
    bool peek = false;
    bool outOfBand = false;
    bool dontRoute = false;
};

enum class ShutdownHow { Receive, Send, Both };

// One socket with Winsock's behaviour over a BSD socket descriptor: blocking
// calls that honour the millisecond time-outs and fail at once on a terminated
// thread, and the network-event selection of WSAEventSelect with its
// re-enabling rules. The selection's event polls the descriptor through its
// waiters (a ReadinessFeed); only an event named for other processes, whose
// waiters cannot, is served by the Reactor. The descriptor itself is always
// non-blocking; "blocking" is a mode of this object.
//
// Every operation returns 0 or a Winsock error number. Thread-safe: a socket
// may be read by one thread while another writes and a third closes it.
class NativeSocket final : public ReadinessFeed, public std::enable_shared_from_this<NativeSocket> {
public:
    static int Create(SocketKind kind, std::shared_ptr<NativeSocket>& out);
    ~NativeSocket() override;

    NativeSocket(const NativeSocket&) = delete;
    NativeSocket& operator=(const NativeSocket&) = delete;

    SocketKind Kind() const { return m_kind; }
    // The handle the socket table gave it, which its trace lines show.
    void SetHandle(SOCKET handle) { m_handle = handle; }
    SOCKET Handle() const { return m_handle; }

    int Bind(const Ipv4Endpoint& local);
    int Listen(int backlog);
    // One waiting caller as a new connected socket; on a blocking socket waits
    // for one.
    int Accept(std::shared_ptr<NativeSocket>& out, Ipv4Endpoint& peer);
    int Connect(const Ipv4Endpoint& remote);
    // Blocking: returns when everything is sent (or, after a failure or
    // time-out, when something was). Non-blocking: what fits.
    int Send(const void* data, size_t length, IoFlags flags, size_t& sent);
    // 0 bytes received means the peer closed.
    int Recv(void* buffer, size_t length, IoFlags flags, size_t& received);
    int Shutdown(ShutdownHow how);
    // Releases the descriptor once no call of another thread uses it; a
    // blocking call in progress fails with WSAEINTR.
    void Close();

    int SetNonBlocking(bool nonBlocking);
    int BytesAvailable(uint32_t& count);
    int SetOption(SocketOption option, int value);
    int GetOption(SocketOption option, int& value);
    int SetLinger(const LingerOption& linger);
    int GetLinger(LingerOption& linger);
    int LocalName(Ipv4Endpoint& local);
    int PeerName(Ipv4Endpoint& peer);

    // Readiness for WSAPoll: poll(2) bits of the descriptor now.
    int Fd() const { return m_fd; }

    // WSAEventSelect: event null and mask 0 cancel the selection.
    int EventSelect(std::shared_ptr<Event> event, uint32_t mask);
    // A socket accepted on a selected listener takes over its selection.
    void InheritSelection(const NativeSocket& listener);
    // WSAEnumNetworkEvents: reads and clears the record and resets resetEvent
    // (when given) in one step, so that no event recorded meanwhile is lost.
    void EnumNetworkEvents(Event* resetEvent, WSANETWORKEVENTS& out);
    // Called by the Reactor when the descriptor may have become ready.
    void OnReadiness();
    // Called by a thread waiting on the selection's event.
    void Look() override;

private:
    enum class Phase { Idle, Connecting, Connected, Listening };

    struct Selection {
        std::shared_ptr<Event> event;
        uint32_t mask = 0;
        // Events that may be recorded when their condition arises; a recorded
        // event stays off until the call that re-enables it.
        uint32_t enabled = 0;
        WSANETWORKEVENTS record{};
    };

    NativeSocket(SocketKind kind, int fd);

    // Waits for the descriptor as a blocking call does; 0 when ready.
    int WaitReady(short events, uint32_t timeoutMs);
    // The error a probe took from the descriptor (an errno value), once.
    int TakePendingError();
    bool IsNonBlocking();

    // With m_mutex held: poll(2) bits of the descriptor now.
    uint32_t Readiness() const;
    uint32_t BytesWaiting() const;
    // With m_mutex held: a non-blocking connect that has ended becomes
    // connected or idle; returns its errno value, or -1 while it runs.
    int CompleteConnect(uint32_t readiness);
    // With m_mutex held: stops a blocking connect that failed or ran out of
    // time; the socket is idle again.
    void AbandonConnect();

    // The selection, with m_mutex held. Reenable is the step of every call
    // that Winsock defines as re-enabling a recorded event.
    void Reenable(uint32_t events);
    void Evaluate(uint32_t readiness);
    void Record(uint32_t event, int wsaError);
    int Arm();
    void StopWatching();
    // With m_mutex held: the descriptor is no longer a feed of m_feedEvent.
    void LeaveFeedEvent();
    // With m_mutex held: records what holds now, and watches for the rest.
    void LookAndArm();

    const SocketKind m_kind;
    const int m_fd;
    const uint64_t m_id;
    std::atomic<SOCKET> m_handle = INVALID_SOCKET;
    std::atomic<int> m_blockedCalls = 0;

    mutable std::mutex m_mutex;
    Phase m_phase = Phase::Idle;
    bool m_closed = false;
    bool m_nonBlocking = false;
    bool m_peerClosed = false; // FIN or reset seen
    bool m_receiveShut = false;
    bool m_sendShut = false;
    bool m_reuseAddr = false;
    // An error taken from the descriptor by a probe, reported by the next call.
    int m_pendingError = 0;
    uint32_t m_sendTimeoutMs = 0;
    uint32_t m_receiveTimeoutMs = 0;
    bool m_watched = false; // registered with the Reactor
    // The event the descriptor is published on as a feed, if any.
    std::shared_ptr<Event> m_feedEvent;
    // The events armed with the Reactor and not reported since (it arms for
    // one report at a time), or published on m_feedEvent; 0 when none are.
    uint32_t m_armed = 0;
    Selection m_selection;
};

} // namespace platform
