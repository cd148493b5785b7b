#pragma once

// A loopback port for a server that cannot be told to pick its own (nginx,
// the proxy's listeners, whose ports come from their configuration).

#include <cstdint>

namespace vxtest {

// A port of 127.0.0.1 that was free a moment ago: one at random outside the
// system's ephemeral range, bound by a socket that is closed again at once.
// Another process may take it before the server binds it, so a server
// started on it must be retried on another port when its bind fails.
std::uint16_t FreeLoopbackPort();

// The first of count consecutive ports of 127.0.0.1 that were all free a
// moment ago (a block of ports that a program hands out from its first one),
// 0 when none were found; the same caution holds.
std::uint16_t FreeLoopbackPorts(int count);

// How many times a server is started on a fresh port before the test gives up.
inline constexpr int kPortAttempts = 5;

} // namespace vxtest
