#pragma once

#include "tools/vxaccel/ChannelHandler.h"
#include "tools/vxaccel/Script.h"

#include <asio/steady_timer.hpp>

#include <cstdint>

namespace vxaccel {

class Channel;

// Runs a script on a channel, step by step; a step that waits (for data, the client's close or a
// pause) resumes when that comes. Data from the client is counted, not echoed. When the steps run
// out the channel stays open until the client closes it. Steps run only while the link's send
// queue has room, and a fill makes its bytes a packet at a time as room comes.
class ScriptHandler final : public ChannelHandler {
public:
    ScriptHandler(Channel& channel, Script script);

    void OnStart() override;
    void OnData(std::span<const std::uint8_t> bytes) override;
    void OnClientClose() override;
    void OnRoom() override;
    void OnAbandon() override;

private:
    void Run();
    // Whether the step is done; false when it waits.
    bool Execute(const ScriptStep& step);
    bool Fill(std::uint64_t count);

    Channel& m_channel;
    Script m_script;
    std::size_t m_next = 0;
    std::uint64_t m_unclaimed = 0; // bytes received that no expect step has taken
    std::uint64_t m_filled = 0;    // by the fill step under way
    bool m_clientClosed = false;
    bool m_sleeping = false;
    bool m_stopped = false;
    asio::steady_timer m_timer;
};

} // namespace vxaccel
