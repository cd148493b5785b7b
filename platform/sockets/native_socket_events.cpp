// The network-event selection of NativeSocket (WSAEventSelect and
// WSAEnumNetworkEvents): which events are recorded when, and how the Reactor
// watches for them.

#include "sockets/native_socket.h"

#include "sockets/reactor.h"
#include "sockets/socket_trace.h"
#include "sockets/wsa_error.h"

#include "kernel/event.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <bit>

namespace platform {

int NativeSocket::EventSelect(std::shared_ptr<Event> event, uint32_t mask) {
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return WSAENOTSOCK;
    // A new selection starts with an empty record and every event enabled,
    // and reports again a close that happened before it.
    m_selection = Selection{};
    m_peerClosed = false;
    if (mask == 0) {
        StopWatching();
        return 0; // the socket stays non-blocking
    }
    m_selection.event = std::move(event);
    m_selection.mask = mask;
    m_selection.enabled = FD_ALL_EVENTS;
    m_nonBlocking = true;
    Evaluate(Readiness());
    return WsaErrorFromErrno(Arm());
}

void NativeSocket::InheritSelection(const NativeSocket& listener) {
    Selection inherited;
    {
        std::lock_guard lock(listener.m_mutex);
        inherited.event = listener.m_selection.event;
        inherited.mask = listener.m_selection.mask;
    }
    if (inherited.mask == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_selection = std::move(inherited);
    m_selection.enabled = FD_ALL_EVENTS;
    m_nonBlocking = true;
    LookAndArm();
}

void NativeSocket::EnumNetworkEvents(Event* resetEvent, WSANETWORKEVENTS& out) {
    std::lock_guard lock(m_mutex);
    // A feed records only when someone looks: what happened since counts.
    if (m_feedEvent)
        LookAndArm();
    out = m_selection.record;
    m_selection.record = WSANETWORKEVENTS{};
    if (resetEvent)
        resetEvent->Reset();
}

void NativeSocket::OnReadiness() {
    std::lock_guard lock(m_mutex);
    m_armed = 0; // the report used the arming up
    LookAndArm();
}

void NativeSocket::Look() {
    std::lock_guard lock(m_mutex);
    LookAndArm();
}

void NativeSocket::LookAndArm() {
    // A fresh look rather than the bits of the wake-up: another thread may
    // have taken the data or the caller meanwhile.
    Evaluate(Readiness());
    Arm();
}

void NativeSocket::Reenable(uint32_t events) {
    if (m_selection.mask == 0)
        return;
    // A receive, send or accept that re-enables a selected event enabled
    // already changes nothing: the event is armed with the Reactor (or its
    // report is on its way), which records it when it comes. So a receive
    // that finds nothing more, after one that re-enabled its event, need not
    // look again. A connect (and a call with no event) changes the socket's
    // phase, so it always looks.
    const bool phaseChange = events == 0 || events == FD_CONNECT;
    if (!phaseChange && (m_selection.mask & events & ~m_selection.enabled) == 0)
        return;
    m_selection.enabled |= events;
    LookAndArm();
}

int NativeSocket::CompleteConnect(uint32_t readiness) {
    if (m_phase != Phase::Connecting)
        return -1;
    if (!(readiness & (POLLOUT | POLLERR | POLLHUP)))
        return -1;
    int connectErrno = 0;
    socklen_t length = sizeof connectErrno;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &connectErrno, &length) != 0)
        connectErrno = errno;
    m_phase = connectErrno ? Phase::Idle : Phase::Connected;
    if (m_selection.mask & m_selection.enabled & FD_CONNECT)
        Record(FD_CONNECT, WsaErrorFromErrno(connectErrno));
    return connectErrno;
}

void NativeSocket::Evaluate(uint32_t readiness) {
    if (m_closed || m_selection.mask == 0)
        return;
    if (m_phase == Phase::Connecting)
        CompleteConnect(readiness);
    const uint32_t wanted = m_selection.mask & m_selection.enabled;
    switch (m_phase) {
    case Phase::Listening:
        if ((wanted & FD_ACCEPT) && (readiness & POLLIN))
            Record(FD_ACCEPT, 0);
        break;
    case Phase::Connected:
        // We never shut the receive side of the descriptor, so these mean
        // the peer's FIN or a reset.
        if ((readiness & (POLLRDHUP | POLLHUP | POLLERR)) && !m_peerClosed) {
            m_peerClosed = true;
            int resetErrno = 0;
            if (readiness & POLLERR) {
                socklen_t length = sizeof resetErrno;
                ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &resetErrno, &length);
                // Taken from the descriptor: the next call reports it instead.
                if (resetErrno)
                    m_pendingError = resetErrno;
            }
            if (wanted & FD_CLOSE)
                Record(FD_CLOSE, WsaErrorFromErrno(resetErrno));
        }
        if ((wanted & FD_READ) && !m_receiveShut && (readiness & POLLIN) && BytesWaiting() > 0)
            Record(FD_READ, 0);
        if ((wanted & FD_WRITE) && (readiness & POLLOUT))
            Record(FD_WRITE, 0);
        break;
    case Phase::Idle:
    case Phase::Connecting:
        break;
    }
}

void NativeSocket::Record(uint32_t event, int wsaError) {
    VX_TRACE(VxTraceSocket, "%#x event %s error=%d", TraceId(m_handle), NetworkEventNames(event).c_str(),
             wsaError);
    m_selection.record.lNetworkEvents |= static_cast<LONG>(event);
    m_selection.record.iErrorCode[std::countr_zero(event)] = wsaError;
    m_selection.enabled &= ~event;
    if (m_selection.event)
        m_selection.event->Set();
}

int NativeSocket::Arm() {
    if (m_closed)
        return 0;
    const uint32_t wanted = m_selection.mask & m_selection.enabled;
    uint32_t events = 0;
    switch (m_phase) {
    case Phase::Listening:
        if (wanted & FD_ACCEPT)
            events |= EPOLLIN;
        break;
    case Phase::Connecting:
        if (wanted)
            events |= EPOLLOUT; // the end of the connect
        break;
    case Phase::Connected:
        if (!m_peerClosed) {
            if ((wanted & FD_READ) && !m_receiveShut)
                events |= EPOLLIN;
            if (wanted & FD_CLOSE)
                events |= EPOLLRDHUP;
        }
        if (wanted & FD_WRITE)
            events |= EPOLLOUT;
        break;
    case Phase::Idle:
        break;
    }
    if (events == 0) {
        StopWatching();
        return 0;
    }
    if (!m_selection.event->IsNamed()) {
        if (m_feedEvent == m_selection.event && events == m_armed)
            return 0;
        if (m_feedEvent != m_selection.event)
            LeaveFeedEvent();
        // epoll(7) and poll(2) share these bits.
        m_selection.event->Watch(shared_from_this(), m_fd, static_cast<short>(events));
        m_feedEvent = m_selection.event;
        m_armed = events;
        return 0;
    }
    LeaveFeedEvent();
    // Armed already for these events and not yet reported: arming again
    // would change nothing (a receive re-enables its event this way).
    if (m_watched && events == m_armed)
        return 0;
    const int error = Reactor::Instance().Watch(m_id, weak_from_this(), m_fd, events, m_watched);
    m_armed = error ? 0 : events;
    return error;
}

void NativeSocket::StopWatching() {
    m_armed = 0;
    if (m_watched)
        Reactor::Instance().Unwatch(m_id, m_fd, m_watched);
    LeaveFeedEvent();
}

void NativeSocket::LeaveFeedEvent() {
    if (m_feedEvent) {
        m_feedEvent->Forget(this);
        m_feedEvent.reset();
    }
}

} // namespace platform
