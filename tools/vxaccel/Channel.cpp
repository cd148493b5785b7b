#include "tools/vxaccel/Channel.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/HandlerFactory.h"
#include "tools/vxaccel/Link.h"
#include "tools/vxaccel/Log.h"

#include <algorithm>

namespace vxaccel {

Channel::Channel(std::weak_ptr<Link> link, asio::any_io_executor executor, std::uint32_t index,
                 const HandlerFactory& handlers, std::string defaultMode, const Log& log, std::string name)
    : link_(std::move(link)), executor_(std::move(executor)), index_(index), handlers_(handlers), log_(log),
      name_(std::move(name)), selector_(handlers.Keywords(), std::move(defaultMode)) {}

Channel::~Channel() = default;

bool Channel::HasRoom() const {
    const auto link = link_.lock();
    return link && link->HasRoom();
}

void Channel::WhenRoom() {
    if (auto link = link_.lock(); link && !std::exchange(awaitingRoom_, true)) {
        link->WaitForRoom(weak_from_this());
    }
}

void Channel::Send(std::span<const std::uint8_t> bytes) {
    if (CanSend()) {
        QueueData(bytes);
    }
}

void Channel::Close(std::span<const std::uint8_t> last) {
    if (!CanSend()) {
        return;
    }
    const std::size_t head = last.size() > wire::kMaxBody ? last.size() - wire::kMaxBody : 0;
    QueueData(last.first(head));
    serverClosed_ = true;
    log_.Write(name_, " closed by the server");
    if (auto link = link_.lock()) {
        link->Queue(index_, wire::MakePacket(index_, wire::EP_CLOSE, last.subspan(head)));
        link->ForgetChannel(index_, this);
    }
}

void Channel::SendLate(std::span<const std::uint8_t> bytes) {
    if (abandoned_) {
        return;
    }
    log_.Write(name_, " sends late packets");
    QueueData(bytes);
    if (auto link = link_.lock()) {
        link->Queue(index_, wire::MakePacket(index_, wire::EP_CLOSE, {}));
    }
}

void Channel::SendMalformedHeader(std::uint32_t totalSize) {
    if (auto link = link_.lock(); link && !abandoned_) {
        log_.Write(name_, " sends a header with total size ", totalSize);
        wire::PacketHeader header;
        header.channel = index_;
        header.size = totalSize;
        const auto bytes = wire::EncodeHeader(header);
        link->Queue(index_, wire::Bytes(bytes.begin(), bytes.end()));
    }
}

void Channel::DropLinkInBody(std::size_t bodyBytes) {
    if (auto link = link_.lock(); link && !abandoned_) {
        link->DropInBody(index_, bodyBytes);
    }
}

void Channel::SendServerMessage(std::int32_t code, std::string_view text) {
    if (auto link = link_.lock(); link && !abandoned_) {
        link->SendServerMessage(code, text);
    }
}

void Channel::StopLinkReading() {
    if (auto link = link_.lock(); link && !abandoned_) {
        link->StopReading();
    }
}

void Channel::TrickleLink(std::chrono::milliseconds pause) {
    if (auto link = link_.lock(); link && !abandoned_) {
        link->Trickle(pause);
    }
}

void Channel::Receive(std::span<const std::uint8_t> bytes) {
    const auto self = shared_from_this(); // a handler may end the link, which lets go of this channel
    Deliver(bytes);
}

void Channel::ReceiveClose(std::span<const std::uint8_t> last) {
    const auto self = shared_from_this();
    clientClosed_ = true;
    log_.Write(name_, " closed by the client");
    Deliver(last);
    if (!selected_) {
        Install(selector_.Finish());
    }
    if (handler_ && !abandoned_) {
        handler_->OnClientClose();
    }
}

void Channel::Abandon() {
    const auto self = shared_from_this();
    if (!abandoned_) {
        abandoned_ = true;
        if (handler_) {
            handler_->OnAbandon();
        }
    }
}

void Channel::OnRoom() {
    const auto self = shared_from_this();
    awaitingRoom_ = false;
    if (handler_ && !abandoned_) {
        handler_->OnRoom();
    }
}

void Channel::Deliver(std::span<const std::uint8_t> bytes) {
    if (abandoned_) {
        return;
    }
    if (selected_) {
        if (handler_ && !bytes.empty()) {
            handler_->OnData(bytes);
        }
        return;
    }
    if (auto choice = selector_.Feed(bytes)) {
        Install(*choice);
    }
}

void Channel::Install(const ModeSelector::Choice& choice) {
    selected_ = true;
    try {
        handler_ = handlers_.Create(choice.mode, *this);
    } catch (const ConfigError& e) {
        log_.Write(name_, " refused: ", e.what());
        Close();
        return;
    }
    log_.Write(name_, " open: ", choice.mode);
    handler_->OnStart();
    if (!choice.rest.empty() && !abandoned_) {
        handler_->OnData(choice.rest);
    }
}

void Channel::QueueData(std::span<const std::uint8_t> bytes) {
    auto link = link_.lock();
    while (link && !bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), wire::kMaxBody);
        link->Queue(index_, wire::MakePacket(index_, wire::EP_DATA, bytes.first(size)));
        bytes = bytes.subspan(size);
    }
}

} // namespace vxaccel
