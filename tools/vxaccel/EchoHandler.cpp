#include "tools/vxaccel/EchoHandler.h"

#include "tools/vxaccel/Channel.h"

#include <algorithm>

namespace vxaccel {

EchoHandler::EchoHandler(Channel& channel, std::optional<std::uint64_t> limit)
    : channel_(channel), remaining_(limit) {}

void EchoHandler::OnStart() {
    if (remaining_ == 0u) {
        channel_.Close();
    }
}

void EchoHandler::OnData(std::span<const std::uint8_t> bytes) {
    if (!remaining_) {
        channel_.Send(bytes);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), *remaining_));
    channel_.Send(bytes.first(size));
    *remaining_ -= size;
    if (*remaining_ == 0) {
        channel_.Close();
    }
}

} // namespace vxaccel
