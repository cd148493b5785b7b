// Event objects and the network-event selection of Windows Sockets. Event
// objects are the kernel's manual-reset events.

#include "sockets/socket_table.h"
#include "sockets/socket_trace.h"
#include "sockets/winsock_address.h"

#include "kernel/event.h"
#include "kernel/handle_table.h"

#include <platform/kernel.h>

using platform::FailWith;

// Manual reset and initially unsignalled: a wait that succeeds leaves the event set until
// something resets it.
WSAEVENT WSACreateEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

BOOL WSACloseEvent(WSAEVENT hEvent) {
    return CloseHandle(hEvent);
}

BOOL WSASetEvent(WSAEVENT hEvent) {
    return SetEvent(hEvent);
}

BOOL WSAResetEvent(WSAEVENT hEvent) {
    return ResetEvent(hEvent);
}

// The unnamed last parameter asks for an alertable wait; it is ignored, so the wait is an ordinary
// one.
DWORD WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout,
                               BOOL) {
    if (cEvents == 0 || cEvents > WSA_MAXIMUM_WAIT_EVENTS || !lphEvents) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WSA_WAIT_FAILED;
    }
    return WaitForMultipleObjects(cEvents, lphEvents, fWaitAll, dwTimeout);
}

int WSAEventSelect(SOCKET s, WSAEVENT hEventObject, LONG lNetworkEvents) {
    // On failure no error is set here: FindSocket is relied on to have done it, as in the other
    // calls that take a socket.
    const auto socket = platform::FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (lNetworkEvents & ~FD_ALL_EVENTS)
        return FailWith(WSAEINVAL);
    // With an empty mask the event stays null and the handle is not even looked at, so
    // WSAEventSelect(s, nullptr, 0) cancels a selection.
    std::shared_ptr<platform::Event> event;
    if (lNetworkEvents != 0) {
        // The selection holds the event object itself: closing the handle
        // later does not leave the socket signalling another object.
        event = platform::ReferenceHandleAs<platform::Event>(hEventObject);
        if (!event)
            return FailWith(WSAEINVAL);
    }
    const int error = socket->EventSelect(std::move(event), static_cast<uint32_t>(lNetworkEvents));
    VX_TRACE(VxTraceSocket, "%#x select %s: error=%d", platform::TraceId(s),
             platform::NetworkEventNames(static_cast<uint32_t>(lNetworkEvents)).c_str(), error);
    // The last error is set after the trace line, so nothing done while tracing can replace it.
    return error ? FailWith(error) : 0;
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents) {
    const auto socket = platform::FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (!lpNetworkEvents)
        return FailWith(WSAEFAULT);
    // The event is optional. A handle that is given but is no event fails before EnumNetworkEvents
    // runs, so the recorded events are not touched by the failed call.
    std::shared_ptr<platform::Event> resetEvent;
    if (hEventObject) {
        resetEvent = platform::ReferenceHandleAs<platform::Event>(hEventObject);
        if (!resetEvent)
            return FailWith(WSAEINVAL);
    }
    // The local reference keeps the event alive during the call, even if another thread closes its
    // handle.
    socket->EnumNetworkEvents(resetEvent.get(), *lpNetworkEvents);
    return 0;
}
