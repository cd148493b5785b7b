/*
 * Carries one channel's traffic between its handler and the link. Incoming bytes go through
 * Deliver to the mode selector until it makes a choice; Install then creates the handler, and
 * later bytes go straight to it. Outgoing bytes are cut into packets by QueueData, and QueueBytes
 * posts each one to the link through the port. Three flags (client closed, server closed,
 * abandoned) stop ordinary sending, while the fault calls heed only the last.
 */
#include "tools/vxaccel/Channel.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/HandlerFactory.h"
#include "tools/vxaccel/HandlerLoops.h"
#include "tools/vxaccel/Link.h"
#include "tools/vxaccel/LinkPort.h"
#include "tools/vxaccel/Log.h"

#include <algorithm>
#include <optional>

namespace vxaccel {

// The name reads the link's id from m_port because the parameter has already been moved from, so
// m_port must stay declared before m_name.
Channel::Channel(std::shared_ptr<LinkPort> port, HandlerLoop& loop, std::uint64_t serial, std::uint32_t index,
                 const HandlerFactory& handlers, std::string defaultMode, std::string user, const Log& log)
    : m_port(std::move(port)), m_loop(loop), m_executor(loop.Executor()), m_serial(serial), m_index(index),
      m_handlers(handlers), m_log(log), m_user(std::move(user)),
      m_name("link " + std::to_string(m_port->LinkId()) + " channel " + std::to_string(index)),
      m_selector(handlers.Keywords(), std::move(defaultMode)) {}

Channel::~Channel() = default;

std::uint64_t Channel::LinkId() const {
    return m_port->LinkId();
}

void Channel::CountOriginBytes(std::uint64_t fromOrigin, std::uint64_t toOrigin) {
    m_port->Post([fromOrigin, toOrigin](Link& link) { link.CountOriginBytes(fromOrigin, toOrigin); });
}

bool Channel::HasRoom() const {
    return m_port->HasRoomFor(m_index);
}

void Channel::WhenRoom() {
    // Asked again before OnRoom has come, this does nothing, so a channel has one wait outstanding
    // at a time. The weak pointer keeps that wait from holding a dropped channel alive.
    if (!std::exchange(m_awaitingRoom, true)) {
        m_port->AddWaiting();
        m_port->Post([channel = weak_from_this()](Link& link) { link.WaitForRoom(channel); });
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
    // The close packet takes the last kMaxBody bytes and the front goes ahead of it: with a limit
    // of 65480, 70000 bytes make a data packet of 4520 and a close of 65480.
    const std::size_t head = last.size() > wire::kMaxBody ? last.size() - wire::kMaxBody : 0;
    QueueData(last.first(head));
    m_serverClosed = true;
    m_log.Write(m_name, " closed by the server");
    QueuePacket(wire::kClose, last.subspan(head), Delivery::Last);
}

void Channel::SendLate(std::span<const std::uint8_t> bytes) {
    if (m_abandoned) {
        return;
    }
    m_log.Write(m_name, " sends late packets");
    QueueData(bytes, Delivery::Regardless);
    QueuePacket(wire::kClose, {}, Delivery::Regardless);
}

void Channel::SendMalformedHeader(std::uint32_t totalSize) {
    if (m_abandoned) {
        return;
    }
    m_log.Write(m_name, " sends a header with total size ", totalSize);
    wire::PacketHeader header;
    header.channel = m_index;
    header.size = totalSize;
    const auto bytes = wire::EncodeHeader(header);
    QueueBytes(wire::Bytes(bytes.begin(), bytes.end()), Delivery::Regardless);
}

template <typename Call> void Channel::PostUnlessAbandoned(Call call) {
    if (!m_abandoned) {
        m_port->Post(std::move(call));
    }
}

void Channel::DropLinkInBody(std::size_t bodyBytes) {
    PostUnlessAbandoned([index = m_index, bodyBytes](Link& link) { link.DropInBody(index, bodyBytes); });
}

void Channel::SendServerMessage(std::int32_t code, std::string_view text) {
    PostUnlessAbandoned([code, text = std::string(text)](Link& link) { link.SendServerMessage(code, text); });
}

void Channel::StopLinkReading() {
    PostUnlessAbandoned([](Link& link) { link.StopReading(); });
}

void Channel::TrickleLink(std::chrono::milliseconds pause) {
    PostUnlessAbandoned([pause](Link& link) { link.Trickle(pause); });
}

void Channel::Receive(std::span<const std::uint8_t> bytes) {
    const auto self = shared_from_this(); // a handler may end the link, which lets go of this channel
    Deliver(bytes);
}

void Channel::ReceiveClose(std::span<const std::uint8_t> last) {
    const auto self = shared_from_this();
    // Set before delivery, so whatever the handler sends in answer to these last bytes is dropped
    // by CanSend. If the bytes do not settle the mode, Finish does, and the new handler still
    // hears of the close.
    m_clientClosed = true;
    m_log.Write(m_name, " closed by the client");
    Deliver(last);
    if (!m_selected) {
        Install(m_selector.Finish());
    }
    if (m_handler && !m_abandoned) {
        m_handler->OnClientClose();
    }
}

void Channel::Abandon() {
    const auto self = shared_from_this();
    if (!m_abandoned) {
        // Set before the handler hears of it, so that what it sends from OnAbandon goes nowhere
        // and a second call does nothing.
        m_abandoned = true;
        if (m_handler) {
            m_handler->OnAbandon();
        }
    }
}

void Channel::OnRoom() {
    const auto self = shared_from_this();
    // Cleared first, so that the handler can call WhenRoom again from inside OnRoom.
    m_awaitingRoom = false;
    if (m_handler && !m_abandoned) {
        m_handler->OnRoom();
    }
}

void Channel::Deliver(std::span<const std::uint8_t> bytes) {
    if (m_abandoned) {
        return;
    }
    if (m_selected) {
        // Without a handler the mode was refused in Install, and the bytes are dropped.
        if (m_handler && !bytes.empty()) {
            m_handler->OnData(bytes);
        }
        return;
    }
    if (auto choice = m_selector.Feed(bytes)) {
        Install(*choice);
    }
}

void Channel::Install(const ModeSelector::Choice& choice) {
    // Set even when Create throws, so that later bytes do not reach the selector again.
    m_selected = true;
    try {
        m_handler = m_handlers.Create(choice.mode, *this);
    } catch (const ConfigError& e) {
        m_log.Write(m_name, " refused: ", e.what());
        Close();
        return;
    }
    m_log.Write(m_name, " open: ", choice.mode);
    m_handler->OnStart();
    // OnStart may have led to Abandon, hence the look at the flag before the handler gets more.
    if (!choice.rest.empty() && !m_abandoned) {
        m_handler->OnData(choice.rest);
    }
}

void Channel::QueueData(std::span<const std::uint8_t> bytes, Delivery delivery) {
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), wire::kMaxBody);
        QueuePacket(wire::kData, bytes.first(size), delivery);
        bytes = bytes.subspan(size);
    }
}

void Channel::QueuePacket(std::uint32_t type, std::span<const std::uint8_t> body, Delivery delivery) {
    QueueBytes(wire::MakePacket(m_index, type, body), delivery);
}

void Channel::QueueBytes(wire::Bytes packet, Delivery delivery) {
    m_bytesSent += packet.size();
    m_port->Reserve(m_index, packet.size());
    // Only the faults' packets go without a serial; the others carry it so that the link can tell
    // this channel from a later one at the same index.
    const std::optional<std::uint64_t> serial =
        delivery == Delivery::Regardless ? std::nullopt : std::optional(m_serial);
    m_port->Post([index = m_index, serial, packet = std::move(packet), delivery](Link& link) mutable {
        link.Accept(index, serial, std::move(packet));
        // Done in the same posted call as the packet and after it, since the link must still have
        // the channel to accept its last packet. The serial is set here: only Regardless leaves it
        // empty.
        if (delivery == Delivery::Last) {
            link.ForgetChannel(index, *serial);
        }
    });
}

} // namespace vxaccel
