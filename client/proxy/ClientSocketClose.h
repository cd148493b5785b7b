#pragma once

// The end of a local client's connection, without cutting its data short.
// Closing a socket that still holds unread bytes from its peer makes the
// system send a reset, and a reset may throw away what the peer has not read
// yet (the end of a page). So a client that has not closed its side is first
// told the end (its receive side sees it) and read out, until it closes,
// dwLingerWait ms pass or hStopEvent is set; only then is the socket closed.
// Nothing waits for the bytes in flight to the client: the system sends them
// after the close. A stop (hStopEvent already set) closes at once.

#include "comm/VPSocket.h"

// bPeerClosed: the client's side was read to its end already.
void CloseClientSocket(VPSocket* pSocket, BOOL bPeerClosed, HANDLE hStopEvent, DWORD dwLingerWait);

// The end of a client's connection whose answer was cut short (the server's
// link failed): a reset, so the client reports a failure rather than taking
// what came for the whole answer, as an orderly end would let it (a mail
// program reading a message whose end never came).
void ResetClientSocket(VPSocket* pSocket);
