#include "tools/vxaccel/ScriptHandler.h"

#include "tools/vxaccel/Channel.h"
#include "tools/vxaccel/Wire.h"

#include <algorithm>

namespace vxaccel {

ScriptHandler::ScriptHandler(Channel& channel, Script script)
    : channel_(channel), script_(std::move(script)), timer_(channel.Executor()) {}

void ScriptHandler::OnStart() {
    Run();
}

void ScriptHandler::OnData(std::span<const std::uint8_t> bytes) {
    unclaimed_ += bytes.size();
    Run();
}

void ScriptHandler::OnClientClose() {
    clientClosed_ = true;
    Run();
}

void ScriptHandler::OnRoom() {
    Run();
}

void ScriptHandler::OnAbandon() {
    stopped_ = true;
    timer_.cancel();
}

void ScriptHandler::Run() {
    while (!stopped_ && !sleeping_ && next_ < script_.size()) {
        if (!channel_.HasRoom()) {
            channel_.WhenRoom();
            return;
        }
        if (!Execute(script_[next_])) {
            return;
        }
        ++next_;
    }
}

bool ScriptHandler::Execute(const ScriptStep& step) {
    using Op = ScriptStep::Op;
    switch (step.op) {
    case Op::Send:
        channel_.Send(wire::AsBytes(step.text));
        return true;
    case Op::Fill:
        return Fill(step.number);
    case Op::Expect:
        if (unclaimed_ < step.number) {
            // Data that never comes once the client has closed: the script ends here.
            stopped_ = clientClosed_;
            return false;
        }
        unclaimed_ -= step.number;
        return true;
    case Op::WaitClose:
        return clientClosed_;
    case Op::Sleep:
        sleeping_ = true;
        timer_.expires_after(std::chrono::milliseconds(step.number));
        timer_.async_wait([this, channel = channel_.shared_from_this()](const std::error_code& error) {
            if (error || stopped_) {
                return;
            }
            sleeping_ = false;
            ++next_;
            Run();
        });
        return false;
    case Op::Close:
        channel_.Close(wire::AsBytes(step.text));
        return true;
    case Op::Late:
        if (!clientClosed_) {
            return false;
        }
        channel_.SendLate(wire::AsBytes(step.text));
        return true;
    case Op::Message:
        channel_.SendServerMessage(step.code, step.text);
        return true;
    case Op::Drop:
        channel_.DropLinkInBody(step.number);
        return true;
    case Op::StopReading:
        channel_.StopLinkReading();
        return true;
    case Op::Trickle:
        channel_.TrickleLink(std::chrono::milliseconds(step.number));
        return true;
    case Op::Malformed:
        channel_.SendMalformedHeader(static_cast<std::uint32_t>(step.number));
        return true;
    }
    return true;
}

bool ScriptHandler::Fill(std::uint64_t count) {
    while (filled_ < count) {
        if (!channel_.HasRoom()) {
            channel_.WhenRoom();
            return false;
        }
        const std::uint64_t size = std::min<std::uint64_t>(count - filled_, wire::kMaxBody);
        channel_.Send(wire::AsBytes(FillPattern(size, filled_)));
        filled_ += size;
    }
    filled_ = 0;
    return true;
}

} // namespace vxaccel
