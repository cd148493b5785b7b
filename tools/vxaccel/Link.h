#pragma once

#include "tools/vxaccel/Protocol.h"
#include "tools/vxaccel/ServerContext.h"
#include "tools/vxaccel/Wire.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vxaccel {

class Channel;
class LinkPort;

// One client link: reads packets with bounded sizes, answers the login, hands the channels' packets
// to them and writes theirs in order. The link runs on the server's I/O thread and its channels on
// the handler loops; each side calls the other by posting to its thread.
class Link : public std::enable_shared_from_this<Link> {
public:
    Link(asio::ip::tcp::socket socket, std::uint64_t id, Protocol protocol, ServerContext& context);
    ~Link();

    void Start();
    // Ends the link at once (server shutdown).
    void Close(const std::string& reason);

    // For the channels, through the link's port.
    void CountOriginBytes(std::uint64_t fromOrigin, std::uint64_t toOrigin);
    // A packet a channel queued, its room already taken in the port: written in turn unless the
    // link is ending, or `serial` is given and that channel is no longer the one at its index.
    void Accept(std::uint32_t channel, std::optional<std::uint64_t> serial, wire::Bytes packet);
    // While the send queue has no room the link reads nothing, and channels with more to send wait.
    // While some wait, only the one whose turn it is may queue, so that the channels that waited
    // share the link alike rather than one whose origin answered just after a write went out taking
    // the room before them.
    void WaitForRoom(std::weak_ptr<Channel> channel);
    // The channel given a turn has queued what it had room for.
    void EndTurn();
    // The channel the client closed has taken the close, and queued whatever it sends in answer.
    void CloseTaken();
    void ForgetChannel(std::uint32_t index, std::uint64_t serial);
    // Faults: each of the first two ends the link after its bytes are out.
    void SendServerMessage(std::int32_t code, std::string_view text);
    void DropInBody(std::uint32_t channel, std::size_t bodyBytes);
    void StopReading();
    void Trickle(std::chrono::milliseconds pause);

private:
    enum class State {
        AwaitingLogin,   // authentication is on and no login came yet
        LoginUnanswered, // a login that is never answered
        Open,
        Finishing, // queued bytes go out, then the send side closes and input is read to its end
        Closed,
    };

    void ContinueReading();
    void ReadHeader();
    // The common end of every read: whether the link goes on with what was read.
    bool ReadDone(const std::error_code& error);
    void OnHeader(const std::error_code& error);
    void OnBody(const std::error_code& error);
    void OnReadEnd(const std::error_code& error);
    void Drain();
    void Dispatch(const wire::PacketHeader& header, std::span<const std::uint8_t> body);
    void OnLogin(std::span<const std::uint8_t> body);
    void RefuseLogin(const std::string& why);
    void OnChannelPacket(const wire::PacketHeader& header, std::span<const std::uint8_t> body);
    void PurgeQueued(std::uint32_t channel);
    // The link's own packets.
    void Queue(std::uint32_t channel, wire::Bytes packet);
    void Enqueue(std::uint32_t channel, wire::Bytes packet);
    // Room freed other than by a write.
    void Released(std::size_t bytes);
    // The next waiting channel's turn, while there is room; one that fills the queue again waits anew
    // behind the others.
    void OfferRoom();
    // Runs call(channel) on the channel's loop.
    template <typename Call> void ToChannel(const std::shared_ptr<Channel>& channel, Call call);
    // A copy of body for the channel's Receive, on its loop.
    void PassData(const std::shared_ptr<Channel>& channel, std::span<const std::uint8_t> body);

    // The packets queued in one turn of the loop (a response and its channel's close) leave in one
    // write, after it.
    void ScheduleWrite();
    // Writes what is queued, up to kMaxPacketsInWrite packets at once.
    void WriteNext();
    void OnWritten(const std::error_code& error, std::size_t written);

    // The link ends when it has not logged in by a time from its start, or, once open, when no packet
    // came and nothing was written for a while. One timer serves both: it checks the deadline when it
    // fires, so traffic only notes the time.
    std::optional<std::chrono::steady_clock::time_point> Deadline() const;
    void Watch();
    void OnWatchdog();

    void Finish(const std::string& reason);
    void Terminate(const std::string& reason);
    void AbandonChannels();
    // The link's byte counts, in the log and the statistics.
    void ReportBytes();

    struct Outgoing {
        std::uint32_t channel;
        wire::Bytes bytes;
        std::size_t sent = 0;
    };

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_trickleTimer;
    asio::steady_timer m_lingerTimer;
    asio::steady_timer m_watchdog;
    const std::uint64_t m_id;
    const Protocol m_protocol;
    ServerContext& m_context;
    const std::string m_name;
    std::string m_user;
    State m_state;
    bool m_firstPacket = true;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastTraffic;

    std::array<std::uint8_t, wire::kHeaderSize> m_header{};
    wire::PacketHeader m_current;
    wire::Bytes m_body;
    std::array<std::uint8_t, 4096> m_drainBuffer{};
    bool m_reading = false;
    bool m_stopReading = false;
    // A channel the client closed is taking the close: nothing more is read until it has, so that
    // what it sends in answer (the late-packet fault) goes ahead of the answers to whatever the
    // client sent after the close, which a client takes as proof that the close was read.
    bool m_awaitingClose = false;
    bool m_inputEnded = false;

    std::shared_ptr<LinkPort> m_port;
    std::map<std::uint32_t, std::shared_ptr<Channel>> m_channels;
    std::uint64_t m_nextSerial = 1;

    std::deque<Outgoing> m_queue; // its bytes are counted in the port's room
    std::deque<std::weak_ptr<Channel>> m_waitingForRoom;
    bool m_turnGiven = false; // until the channel ends its turn
    static constexpr std::size_t kMaxPacketsInWrite = 64;
    bool m_writing = false;
    bool m_writeScheduled = false;
    std::size_t m_packetsInWrite = 0; // the front packets of m_queue, while m_writing
    bool m_pausing = false;           // between two trickled bytes
    bool m_sendClosed = false;
    std::optional<std::chrono::milliseconds> m_trickle;
    std::string m_finishReason;

    struct Counts {
        std::uint64_t linkIn = 0;  // read from the client, headers included
        std::uint64_t linkOut = 0; // written to the client
        std::uint64_t originIn = 0;
        std::uint64_t originOut = 0;
    } m_counts;
};

} // namespace vxaccel
