#pragma once

#include "tools/vxaccel/ChannelHandler.h"

#include <cstdint>
#include <optional>

namespace vxaccel {

class Channel;

// Sends back every byte the client sends on the channel. With a limit, closes the channel once that
// many bytes went back (the rest is not echoed); without one, runs until the client closes.
class EchoHandler final : public ChannelHandler {
public:
    EchoHandler(Channel& channel, std::optional<std::uint64_t> limit);

    void OnStart() override;
    void OnData(std::span<const std::uint8_t> bytes) override;

private:
    Channel& m_channel;
    std::optional<std::uint64_t> m_remaining;
};

} // namespace vxaccel
