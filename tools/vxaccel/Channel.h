#pragma once

#include "tools/vxaccel/ChannelHandler.h"
#include "tools/vxaccel/ModeSelector.h"
#include "tools/vxaccel/Wire.h"

#include <asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vxaccel {

class HandlerFactory;
class HandlerLoop;
class LinkPort;
class Log;

// One channel of a link at the server: chooses its handler from the first bytes, feeds it the
// client's data and close, and turns what the handler sends into packets. Once either side has
// closed, nothing more leaves for this channel (the client may reuse its index at once), except
// through the late-packet fault. A channel and its handler run on one handler loop; the link calls
// it there, and it reaches the link through the link's port.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    // `serial` tells this channel from others the link had at the same index.
    Channel(std::shared_ptr<LinkPort> port, HandlerLoop& loop, std::uint64_t serial, std::uint32_t index,
            const HandlerFactory& handlers, std::string defaultMode, std::string user, const Log& log);
    ~Channel();

    // For the handler.
    std::uint32_t Index() const { return m_index; }
    std::uint64_t LinkId() const;
    std::uint64_t Serial() const { return m_serial; }
    // "link N channel M", the start of the handler's log lines.
    const std::string& Name() const { return m_name; }
    const Log& GetLog() const { return m_log; }
    // The user the link logged in as (empty without a login).
    const std::string& User() const { return m_user; }
    // Bytes of the packets queued for this channel, headers included.
    std::uint64_t BytesSent() const { return m_bytesSent; }
    // Adds a handler's origin traffic to the link's counts.
    void CountOriginBytes(std::uint64_t fromOrigin, std::uint64_t toOrigin);
    // The handler loop the channel runs on, and its executor.
    HandlerLoop& Loop() const { return m_loop; }
    const asio::any_io_executor& Executor() const { return m_executor; }
    bool ClientClosed() const { return m_clientClosed; }
    // Whether the link's send queue is below its limit. Send queues whatever it is given, so a
    // handler with more than a packet to send checks this first.
    bool HasRoom() const;
    // The handler's OnRoom follows once the queue is below its limit again.
    void WhenRoom();
    // Data packets of at most 65480 body bytes.
    void Send(std::span<const std::uint8_t> bytes);
    // The server's close packet, carrying `last` (its front goes ahead in data packets when long).
    void Close(std::span<const std::uint8_t> last = {});

    // Faults for tests.
    void SendLate(std::span<const std::uint8_t> bytes);
    void SendMalformedHeader(std::uint32_t totalSize);
    void DropLinkInBody(std::size_t bodyBytes);
    void SendServerMessage(std::int32_t code, std::string_view text);
    void StopLinkReading();
    void TrickleLink(std::chrono::milliseconds pause);

    // For the link, on the channel's loop.
    void Receive(std::span<const std::uint8_t> bytes);
    void ReceiveClose(std::span<const std::uint8_t> last);
    void Abandon();
    void OnRoom();

private:
    bool CanSend() const { return !m_clientClosed && !m_serverClosed && !m_abandoned; }
    void Deliver(std::span<const std::uint8_t> bytes);
    void Install(const ModeSelector::Choice& choice);
    // How the link takes a packet: only while this channel is still the one at its index, as the
    // channel's last (the link lets go of the channel with it, before the client can reuse its
    // index), or, for the faults that test a client's handling of stray packets, whatever the
    // channel's state.
    enum class Delivery { WhileOpen, Last, Regardless };
    void QueueData(std::span<const std::uint8_t> bytes, Delivery delivery = Delivery::WhileOpen);
    void QueuePacket(std::uint32_t type, std::span<const std::uint8_t> body,
                     Delivery delivery = Delivery::WhileOpen);
    // Hands a whole packet to the link, with the room it takes.
    void QueueBytes(wire::Bytes packet, Delivery delivery);
    // The link's faults act on the link only while it still has this channel.
    template <typename Call> void PostUnlessAbandoned(Call call);

    const std::shared_ptr<LinkPort> m_port;
    HandlerLoop& m_loop;
    const asio::any_io_executor m_executor;
    const std::uint64_t m_serial;
    const std::uint32_t m_index;
    const HandlerFactory& m_handlers;
    const Log& m_log;
    const std::string m_user;
    const std::string m_name;
    ModeSelector m_selector;
    bool m_selected = false;
    std::unique_ptr<ChannelHandler> m_handler;
    bool m_clientClosed = false;
    bool m_serverClosed = false;
    bool m_abandoned = false;
    bool m_awaitingRoom = false;
    std::uint64_t m_bytesSent = 0;
};

} // namespace vxaccel
