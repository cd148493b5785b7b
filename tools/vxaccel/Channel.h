#pragma once

#include "tools/vxaccel/ChannelHandler.h"
#include "tools/vxaccel/ModeSelector.h"

#include <asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vxaccel {

class HandlerFactory;
class Link;
class Log;

// One channel of a link at the server: chooses its handler from the first bytes, feeds it the
// client's data and close, and turns what the handler sends into packets. Once either side has
// closed, nothing more leaves for this channel (the client may reuse its index at once), except
// through the late-packet fault.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    Channel(std::weak_ptr<Link> link, asio::any_io_executor executor, std::uint32_t index,
            const HandlerFactory& handlers, std::string defaultMode, const Log& log, std::string name);
    ~Channel();

    // For the handler.
    std::uint32_t Index() const { return index_; }
    const asio::any_io_executor& Executor() const { return executor_; }
    bool ClientClosed() const { return clientClosed_; }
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

    // For the link.
    void Receive(std::span<const std::uint8_t> bytes);
    void ReceiveClose(std::span<const std::uint8_t> last);
    void Abandon();
    void OnRoom();

private:
    bool CanSend() const { return !clientClosed_ && !serverClosed_ && !abandoned_; }
    void Deliver(std::span<const std::uint8_t> bytes);
    void Install(const ModeSelector::Choice& choice);
    void QueueData(std::span<const std::uint8_t> bytes);

    std::weak_ptr<Link> link_;
    asio::any_io_executor executor_;
    std::uint32_t index_;
    const HandlerFactory& handlers_;
    const Log& log_;
    std::string name_;
    ModeSelector selector_;
    bool selected_ = false;
    std::unique_ptr<ChannelHandler> handler_;
    bool clientClosed_ = false;
    bool serverClosed_ = false;
    bool abandoned_ = false;
    bool awaitingRoom_ = false;
};

} // namespace vxaccel
