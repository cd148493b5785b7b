#pragma once

// The memory a server link may hold for its channels, and the results a
// channel's user meets at those bounds. The packets are the link's own
// concern, so the bounds are the connection's and not a user setting; tests
// and tools set their own through CEndPointRegistry::SetLinkLimits.

#include "comm/CommErrors.h"

#include <platform/sockets.h>

struct CLinkLimits {
    // Bytes of packets queued for the send thread (the one being written
    // included). A writer whose packet would pass it waits for room, so a
    // writer faster than the link goes at the link's pace. A few full packets:
    // enough to keep the socket's buffer fed.
    DWORD cbSendQueue = 256 * 1024;
    // Body bytes a channel has received and its user not yet read. The server
    // does not wait for the client, so a user that stops reading while the
    // server sends would otherwise grow the memory without end; the channel
    // fails instead (VP_E_CHANNEL_OVERRUN) and the link's other channels go on.
    DWORD cbChannelUnread = 8 * 1024 * 1024;
    // Milliseconds the receive thread waits for a channel at its bound to be
    // read from before it fails the channel. A user that is slower than the
    // server but still reading (a browser taking a download more slowly than a
    // fast link brings it) is waited for as long as each wait sees a read, and
    // the whole link pauses meanwhile; a user that stopped costs the link one
    // such wait.
    DWORD dwUnreadStallWait = 1000;
};

// A write waiting for room in the link's send queue was stopped through the
// channel's stop event.
inline constexpr HRESULT VP_E_WRITE_CANCELLED = HRESULT_FROM_WIN32(ERROR_CANCELLED);
// The channel's user left more than CLinkLimits::cbChannelUnread unread: the
// server's later data on the channel was dropped.
inline constexpr HRESULT VP_E_CHANNEL_OVERRUN = HRESULT_FROM_WSA(WSAENOBUFS);
