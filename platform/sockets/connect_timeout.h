#pragma once

#include <cstdint>

namespace platform {

// How long a blocking connect waits for the peer to answer before it fails
// with WSAETIMEDOUT. Linux retries a lost SYN for about two minutes; Windows
// gives up after its connect retransmissions, about 21 s, and callers are
// written for that. The environment variable VX_CONNECT_TIMEOUT_MS (a
// positive number of milliseconds) sets another bound, read at every connect;
// a value that is not one is ignored with a warning.
inline constexpr uint32_t kDefaultConnectTimeoutMs = 21000;
inline constexpr const char* kConnectTimeoutVariable = "VX_CONNECT_TIMEOUT_MS";

uint32_t BlockingConnectTimeoutMs();

} // namespace platform
