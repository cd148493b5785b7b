#include "tools/vxaccel/Channel.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/HandlerFactory.h"
#include "tools/vxaccel/Link.h"
#include "tools/vxaccel/Log.h"

#include <algorithm>

namespace vxaccel {

Channel::Channel(std::weak_ptr<Link> link, std::uint64_t linkId, asio::any_io_executor executor,
                 std::uint32_t index, const HandlerFactory& handlers, std::string defaultMode, const Log& log)
    : m_link(std::move(link)), m_linkId(linkId), m_executor(std::move(executor)), m_index(index),
      m_handlers(handlers), m_log(log),
      m_name("link " + std::to_string(linkId) + " channel " + std::to_string(index)),
      m_selector(handlers.Keywords(), std::move(defaultMode)) {}

Channel::~Channel() = default;

std::string Channel::User() const {
    const auto link = m_link.lock();
    return link ? link->User() : std::string();
}

void Channel::CountOriginBytes(std::uint64_t fromOrigin, std::uint64_t toOrigin) {
    if (auto link = m_link.lock()) {
        link->CountOriginBytes(fromOrigin, toOrigin);
    }
}

bool Channel::HasRoom() const {
    const auto link = m_link.lock();
    return link && link->HasRoomFor(m_index);
}

void Channel::WhenRoom() {
    if (auto link = m_link.lock(); link && !std::exchange(m_awaitingRoom, true)) {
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
    m_serverClosed = true;
    m_log.Write(m_name, " closed by the server");
    if (auto link = m_link.lock()) {
        QueuePacket(*link, wire::kClose, last.subspan(head));
        link->ForgetChannel(m_index, this);
    }
}

void Channel::SendLate(std::span<const std::uint8_t> bytes) {
    if (m_abandoned) {
        return;
    }
    m_log.Write(m_name, " sends late packets");
    QueueData(bytes);
    if (auto link = m_link.lock()) {
        QueuePacket(*link, wire::kClose, {});
    }
}

void Channel::SendMalformedHeader(std::uint32_t totalSize) {
    if (auto link = m_link.lock(); link && !m_abandoned) {
        m_log.Write(m_name, " sends a header with total size ", totalSize);
        wire::PacketHeader header;
        header.channel = m_index;
        header.size = totalSize;
        const auto bytes = wire::EncodeHeader(header);
        link->Queue(m_index, wire::Bytes(bytes.begin(), bytes.end()));
    }
}

void Channel::DropLinkInBody(std::size_t bodyBytes) {
    if (auto link = m_link.lock(); link && !m_abandoned) {
        link->DropInBody(m_index, bodyBytes);
    }
}

void Channel::SendServerMessage(std::int32_t code, std::string_view text) {
    if (auto link = m_link.lock(); link && !m_abandoned) {
        link->SendServerMessage(code, text);
    }
}

void Channel::StopLinkReading() {
    if (auto link = m_link.lock(); link && !m_abandoned) {
        link->StopReading();
    }
}

void Channel::TrickleLink(std::chrono::milliseconds pause) {
    if (auto link = m_link.lock(); link && !m_abandoned) {
        link->Trickle(pause);
    }
}

void Channel::Receive(std::span<const std::uint8_t> bytes) {
    const auto self = shared_from_this(); // a handler may end the link, which lets go of this channel
    Deliver(bytes);
}

void Channel::ReceiveClose(std::span<const std::uint8_t> last) {
    const auto self = shared_from_this();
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
        m_abandoned = true;
        if (m_handler) {
            m_handler->OnAbandon();
        }
    }
}

void Channel::OnRoom() {
    const auto self = shared_from_this();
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
    if (!choice.rest.empty() && !m_abandoned) {
        m_handler->OnData(choice.rest);
    }
}

void Channel::QueueData(std::span<const std::uint8_t> bytes) {
    auto link = m_link.lock();
    while (link && !bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), wire::kMaxBody);
        QueuePacket(*link, wire::kData, bytes.first(size));
        bytes = bytes.subspan(size);
    }
}

void Channel::QueuePacket(Link& link, std::uint32_t type, std::span<const std::uint8_t> body) {
    m_bytesSent += wire::kHeaderSize + body.size();
    link.Queue(m_index, wire::MakePacket(m_index, type, body));
}

} // namespace vxaccel
