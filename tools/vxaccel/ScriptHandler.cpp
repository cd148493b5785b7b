/*
 * Each channel event records what happened and calls Run, which executes steps from m_next on
 * until one has to wait. A step that returns false is executed again at the next event, so it must
 * either have done nothing yet or keep its progress, as a fill does in m_filled. A sleep is the
 * exception: its timer moves m_next on itself.
 */
#include "tools/vxaccel/ScriptHandler.h"

#include "tools/vxaccel/Channel.h"
#include "tools/vxaccel/Wire.h"

#include <algorithm>

namespace vxaccel {

ScriptHandler::ScriptHandler(Channel& channel, Script script)
    : m_channel(channel), m_script(std::move(script)), m_timer(channel.Executor()) {}

void ScriptHandler::OnStart() {
    Run();
}

void ScriptHandler::OnData(std::span<const std::uint8_t> bytes) {
    m_unclaimed += bytes.size();
    Run();
}

void ScriptHandler::OnClientClose() {
    m_clientClosed = true;
    Run();
}

void ScriptHandler::OnRoom() {
    Run();
}

void ScriptHandler::OnAbandon() {
    // The flag is needed beside the cancel: a wait that has already expired can still call its
    // handler without an error, and the handler then stops at this flag.
    m_stopped = true;
    m_timer.cancel();
}

void ScriptHandler::Run() {
    while (!m_stopped && !m_sleeping && m_next < m_script.size()) {
        if (!m_channel.HasRoom()) {
            m_channel.WhenRoom();
            return;
        }
        if (!Execute(m_script[m_next])) {
            return;
        }
        ++m_next;
    }
}

bool ScriptHandler::Execute(const ScriptStep& step) {
    using Op = ScriptStep::Op;
    switch (step.op) {
    case Op::Send:
        m_channel.Send(wire::AsBytes(step.text));
        return true;
    case Op::Fill:
        return Fill(step.number);
    case Op::Expect:
        // The count is taken only when it is there in full, so a retry starts from the same state.
        if (m_unclaimed < step.number) {
            // Data that never comes once the client has closed: the script ends here.
            m_stopped = m_clientClosed;
            return false;
        }
        // Bytes left over stay for later steps: after 10 bytes, "expect 4" leaves 6 for the next
        // expect, which may then pass at once.
        m_unclaimed -= step.number;
        return true;
    case Op::WaitClose:
        return m_clientClosed;
    case Op::Sleep:
        // Keeps data, a close or room that comes during the pause from executing this step again
        // and restarting the timer.
        m_sleeping = true;
        m_timer.expires_after(std::chrono::milliseconds(step.number));
        // The captured pointer keeps the channel alive for as long as the wait is pending.
        m_timer.async_wait([this, channel = m_channel.shared_from_this()](const std::error_code& error) {
            if (error || m_stopped) {
                return;
            }
            m_sleeping = false;
            // Execute returned false for this step, so Run has not moved past it; without this the
            // sleep would start over.
            ++m_next;
            Run();
        });
        return false;
    case Op::Close:
        m_channel.Close(wire::AsBytes(step.text));
        return true;
    case Op::Late:
        if (!m_clientClosed) {
            return false;
        }
        m_channel.SendLate(wire::AsBytes(step.text));
        return true;
    case Op::Message:
        m_channel.SendServerMessage(step.code, step.text);
        return true;
    case Op::Drop:
        m_channel.DropLinkInBody(step.number);
        return true;
    case Op::StopReading:
        m_channel.StopLinkReading();
        return true;
    case Op::Trickle:
        m_channel.TrickleLink(std::chrono::milliseconds(step.number));
        return true;
    case Op::Malformed:
        m_channel.SendMalformedHeader(static_cast<std::uint32_t>(step.number));
        return true;
    }
    return true;
}

// Sends the pattern in packets of up to wire::kMaxBody bytes. When room runs out, the retry goes
// on from m_filled, which is also the pattern's offset, so the bytes run on across packets and
// pauses.
bool ScriptHandler::Fill(std::uint64_t count) {
    while (m_filled < count) {
        if (!m_channel.HasRoom()) {
            m_channel.WhenRoom();
            return false;
        }
        const std::uint64_t size = std::min<std::uint64_t>(count - m_filled, wire::kMaxBody);
        m_channel.Send(wire::AsBytes(FillPattern(size, m_filled)));
        m_filled += size;
    }
    // The next fill step counts from zero; otherwise one of the same size would send nothing.
    m_filled = 0;
    return true;
}

} // namespace vxaccel
