/*
 * Echoes channel data, counting a limit down across calls: with a limit of 100, pieces of 70 and
 * 50 bytes send back 70 and 30, then close.
 */
#include "tools/vxaccel/EchoHandler.h"

#include "tools/vxaccel/Channel.h"

#include <algorithm>

namespace vxaccel {

EchoHandler::EchoHandler(Channel& channel, std::optional<std::uint64_t> limit)
    : m_channel(channel), m_remaining(limit) {}

void EchoHandler::OnStart() {
    // An empty optional does not equal 0, so an unlimited echo stays open.
    if (m_remaining == 0u) {
        m_channel.Close();
    }
}

void EchoHandler::OnData(std::span<const std::uint8_t> bytes) {
    if (!m_remaining) {
        m_channel.Send(bytes);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), *m_remaining));
    m_channel.Send(bytes.first(size));
    *m_remaining -= size;
    if (*m_remaining == 0) {
        m_channel.Close();
    }
}

} // namespace vxaccel
