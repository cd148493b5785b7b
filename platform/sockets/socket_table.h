#pragma once

#include "sockets/native_socket.h"

#include <platform/winsock_base.h>

#include <memory>

namespace platform {

// The process's socket handles. Handles are never reused, so a stale handle
// fails with WSAENOTSOCK instead of reaching another socket.
SOCKET InsertSocket(std::shared_ptr<NativeSocket> socket);
// Null with WSAENOTSOCK as the thread's last error for an unknown handle.
std::shared_ptr<NativeSocket> FindSocket(SOCKET handle);
// Takes the handle out of the table; null (WSAENOTSOCK) when unknown.
std::shared_ptr<NativeSocket> RemoveSocket(SOCKET handle);

} // namespace platform
