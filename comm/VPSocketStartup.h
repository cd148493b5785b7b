#pragma once

// Start-up of the communication library: Windows Sockets once per process,
// the system's protocol catalogue, and optionally the notification window.

#include <platform/sockets.h>

// Starts the library once per process; later calls return TRUE and do
// nothing. With bStartNotifyWindow the notification window is started too; a
// window that cannot be made is logged and the library runs without it. The
// library never calls WSACleanup.
BOOL VPSocketStartup(int nMajor, int nMinor, BOOL bStartNotifyWindow);

// A socket made from the catalogue entry of a protocol (6 for TCP), starting
// the library (with the notification window) when it has not been started.
// INVALID_SOCKET when there is no such protocol or the library cannot start.
SOCKET CreateSocket(int nProtocol, DWORD dwFlags);
