#pragma once

#include <cstdint>
#include <span>

namespace vxaccel {

// What a channel serves once its mode is known (echo, scripts; later HTTP and mail). A handler is
// made for one channel and talks to the client through that Channel, which owns it.
class ChannelHandler {
public:
    virtual ~ChannelHandler() = default;

    // The handler is in place; called before any data.
    virtual void OnStart() {}
    // Bytes the client sent on the channel, in order (the mode line is not among them).
    virtual void OnData(std::span<const std::uint8_t> bytes) = 0;
    // The client closed the channel; its last data came through OnData just before. Sending is over.
    virtual void OnClientClose() {}
    // The link's send queue has room again, after the handler found it full and asked through
    // Channel::WhenRoom. A handler with much to send sends while Channel::HasRoom and then waits
    // for this, so the link's queue stays bounded.
    virtual void OnRoom() {}
    // The link is ending: stop timers and any work in progress.
    virtual void OnAbandon() {}
};

} // namespace vxaccel
