#pragma once

namespace platform {

// Whether WSAStartup has been called more often than WSACleanup: creating
// sockets, listing protocols and looking names up need it (WSANOTINITIALISED).
bool WinsockStarted();

// WinsockStarted, setting WSANOTINITIALISED as the thread's last error when
// not.
bool RequireStarted();

} // namespace platform
