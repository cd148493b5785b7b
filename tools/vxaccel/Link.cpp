/*
 * Runs one client connection that carries numbered channels over a TCP socket. ReadHeader,
 * OnHeader and OnBody take one packet at a time to Dispatch, which answers logins or posts bodies
 * to channels on their own executors. Outgoing packets enter m_queue through Queue or Accept, and
 * WriteNext and OnWritten empty it. The byte count in m_port ties both directions together:
 * without room, header reads pause and waiting channels must wait their turn. Start has to run
 * first, as it creates m_port. Finish sends what is queued and waits for the client to close,
 * while Terminate closes at once.
 */
#include "tools/vxaccel/Link.h"

#include "tools/vxaccel/Channel.h"
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HandlerLoops.h"
#include "tools/vxaccel/LinkPort.h"
#include "tools/vxaccel/Log.h"
#include "tools/vxaccel/LoginRequest.h"
#include "tools/vxaccel/ScramblePassword.h"

#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>

namespace vxaccel {

namespace {

// How long a finishing link waits for the client to close its side.
constexpr std::chrono::seconds kLinger{10};

} // namespace

Link::Link(asio::ip::tcp::socket socket, std::uint64_t id, Protocol protocol, ServerContext& context)
    : m_socket(std::move(socket)), m_trickleTimer(m_socket.get_executor()),
      m_lingerTimer(m_socket.get_executor()), m_watchdog(m_socket.get_executor()), m_id(id),
      m_protocol(protocol), m_context(context), m_name("link " + std::to_string(id)),
      m_state(context.config.authenticate ? State::AwaitingLogin : State::Open),
      m_started(std::chrono::steady_clock::now()), m_lastTraffic(m_started) {
    // A configured pause of 0 still selects one-byte writes; OnWritten then goes on without
    // waiting between them.
    if (context.config.trickleMs) {
        m_trickle = std::chrono::milliseconds(*context.config.trickleMs);
    }
}

Link::~Link() = default;

// The port is created here and not in the constructor because weak_from_this needs a shared_ptr
// that already owns the link. It has to exist before ReadHeader, which asks it for room.
void Link::Start() {
    std::error_code ignored;
    const auto peer = m_socket.remote_endpoint(ignored);
    m_context.log.Write(m_name, " open from ", peer.address().to_string(), ":", peer.port(), " to ",
                        ProtocolName(m_protocol));
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    m_port = std::make_shared<LinkPort>(weak_from_this(), m_socket.get_executor(), m_id,
                                        m_context.config.sendQueueLimit);
    Watch();
    ReadHeader();
}

// Ends the link at once: packets still queued are discarded, unlike with Finish.
void Link::Close(const std::string& reason) {
    Terminate(reason);
}

void Link::CountOriginBytes(std::uint64_t fromOrigin, std::uint64_t toOrigin) {
    m_counts.originIn += fromOrigin;
    m_counts.originOut += toOrigin;
}

// For packets the link makes itself. It reserves their bytes in the port first, so that the
// release in OnWritten or PurgeQueued balances. Once the link is finishing the packet is dropped
// before anything is reserved.
void Link::Queue(std::uint32_t channel, wire::Bytes packet) {
    if (m_state == State::Finishing || m_state == State::Closed) {
        return;
    }
    m_port->Reserve(packet.size());
    Enqueue(channel, std::move(packet));
}

// Takes a packet whose bytes are already reserved, so a refused one must give them back through
// Released. A serial ties the packet to one use of the index: if channel 5 was closed and opened
// again, a late packet with the old serial is dropped instead of reaching the new channel. Without
// a serial only the link's state decides.
void Link::Accept(std::uint32_t channel, std::optional<std::uint64_t> serial, wire::Bytes packet) {
    const auto it = m_channels.find(channel);
    const bool open = it != m_channels.end() && it->second->Serial() == serial;
    if (m_state == State::Finishing || m_state == State::Closed || (serial && !open)) {
        Released(packet.size());
        return;
    }
    Enqueue(channel, std::move(packet));
}

void Link::Enqueue(std::uint32_t channel, wire::Bytes packet) {
    m_queue.push_back(Outgoing{channel, std::move(packet)});
    ScheduleWrite();
}

// Freed bytes may lift either pause, so both the reading of headers and the channels waiting for
// room are tried again.
void Link::Released(std::size_t bytes) {
    m_port->Release(bytes);
    if (m_state == State::Open) {
        ReadHeader();
        OfferRoom();
    }
}

// Posting the write, rather than starting it here, lets packets queued in the same turn leave in
// one gathered write. While a write is under way nothing is posted, since OnWritten carries on
// with the queue.
void Link::ScheduleWrite() {
    if (m_writing || m_writeScheduled) {
        return;
    }
    m_writeScheduled = true;
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
        self->m_writeScheduled = false;
        self->WriteNext();
    });
}

void Link::WaitForRoom(std::weak_ptr<Channel> channel) {
    if (m_state == State::Closed) {
        return;
    }
    m_waitingForRoom.push_back(std::move(channel));
    // The room the channel found missing may have come back before its wait reached the link.
    OfferRoom();
}

// Arrives as a post after the channel's OnRoom has returned; only now may the next waiting channel
// get a turn.
void Link::EndTurn() {
    m_turnGiven = false;
    OfferRoom();
}

// The channel has handled its close, so the reading that OnChannelPacket held back can go on.
void Link::CloseTaken() {
    m_awaitingClose = false;
    ContinueReading();
}

// Wakes waiting channels in the order they asked, one turn at a time. Giving a turn sets
// m_turnGiven and so ends the loop; an entry whose channel is gone is dropped and the next is
// tried, with the port's count of waiters lowered in both cases.
void Link::OfferRoom() {
    while (!m_turnGiven && m_port->HasRoom() && !m_waitingForRoom.empty()) {
        const auto channel = m_waitingForRoom.front().lock();
        m_waitingForRoom.pop_front();
        m_port->RemoveWaiting();
        if (channel) {
            m_turnGiven = true;
            m_port->GiveTurn(channel->Index());
            ToChannel(channel, [port = m_port](Channel& waiting) {
                waiting.OnRoom();
                // At once, so that what the channel's loop does next (a receive from its origin)
                // queues only in a later turn.
                port->EndTurn();
                port->Post([](Link& link) { link.EndTurn(); });
            });
        }
    }
}

// Runs the call on the channel's own executor. The captured shared_ptr keeps the channel alive
// until then, even when m_channels has already let go of it.
template <typename Call> void Link::ToChannel(const std::shared_ptr<Channel>& channel, Call call) {
    asio::post(channel->Executor(), [channel, call = std::move(call)]() mutable { call(*channel); });
}

// The body is copied because m_body is reused for the next packet, possibly before the channel's
// executor gets to this one.
void Link::PassData(const std::shared_ptr<Channel>& channel, std::span<const std::uint8_t> body) {
    ToChannel(channel,
              [bytes = wire::Bytes(body.begin(), body.end())](Channel& open) { open.Receive(bytes); });
}

// The serial check keeps a late request from an earlier channel from erasing a newer one under the
// same index.
void Link::ForgetChannel(std::uint32_t index, std::uint64_t serial) {
    const auto it = m_channels.find(index);
    if (it != m_channels.end() && it->second->Serial() == serial) {
        m_channels.erase(it);
    }
}

// The message has to be queued before Finish, because Queue drops packets once the link is
// finishing.
void Link::SendServerMessage(std::int32_t code, std::string_view text) {
    m_context.log.Write(m_name, " server message ", code, " ", text::Quote(text));
    Queue(0, wire::MakeServerMessage(code, text));
    Finish("server message sent");
}

// Cuts the link in the middle of a packet: the header announces kMaxPacket bytes, but only the
// requested part of the body follows before Finish shuts the sending side. With bodyBytes 100, the
// client gets the header, 100 filler bytes and then the end of the stream.
void Link::DropInBody(std::uint32_t channel, std::size_t bodyBytes) {
    wire::PacketHeader header;
    header.channel = channel;
    header.size = static_cast<std::uint32_t>(wire::kMaxPacket);
    const auto head = wire::EncodeHeader(header);
    wire::Bytes bytes(head.begin(), head.end());
    bytes.resize(bytes.size() + std::min(bodyBytes, wire::kMaxBody), 0x5A);
    Queue(channel, std::move(bytes));
    Finish("dropped after " + std::to_string(bodyBytes) + " body bytes");
}

// Stops new header reads only. A packet whose header read is already under way is still read and
// dispatched, and Drain ignores the flag, so a finishing link still notices the client's close.
void Link::StopReading() {
    m_context.log.Write(m_name, " stops reading");
    m_stopReading = true;
}

// Applies from the next WriteNext; a gathered write already under way goes out whole.
void Link::Trickle(std::chrono::milliseconds pause) {
    m_context.log.Write(m_name, " writes one byte at a time, ", pause.count(), " ms apart");
    m_trickle = pause;
}

void Link::ContinueReading() {
    if (m_state == State::Finishing) {
        Drain();
    } else {
        ReadHeader();
    }
}

void Link::ReadHeader() {
    // At most one read may be pending on the socket. Each other condition here is lifted by an
    // event that calls back in: Released and OnWritten for room, CloseTaken for a pending close;
    // StopReading and Closed are final.
    if (m_reading || m_stopReading || m_awaitingClose || m_state == State::Closed || !m_port->HasRoom()) {
        return;
    }
    m_reading = true;
    asio::async_read(
        m_socket, asio::buffer(m_header),
        [self = shared_from_this()](const std::error_code& error, std::size_t) { self->OnHeader(error); });
}

// Common end of every read. False means the caller must stop, because the link is closed or the
// error has been dealt with in OnReadEnd.
bool Link::ReadDone(const std::error_code& error) {
    m_reading = false;
    if (m_state == State::Closed) {
        return false;
    }
    if (error) {
        OnReadEnd(error);
        return false;
    }
    return true;
}

void Link::OnHeader(const std::error_code& error) {
    if (!ReadDone(error)) {
        return;
    }
    // Finish may have come while the header was being read. The packet is then not parsed, and the
    // rest of the input is discarded.
    if (m_state == State::Finishing) {
        Drain();
        return;
    }
    m_current = wire::DecodeHeader(m_header);
    if (const auto problem = wire::CheckHeader(m_current)) {
        Terminate("malformed header: " + *problem);
        return;
    }
    m_body.resize(m_current.BodySize());
    // A packet without a body needs no second read; the default error code stands for success.
    if (m_body.empty()) {
        OnBody({});
        return;
    }
    m_reading = true;
    asio::async_read(
        m_socket, asio::buffer(m_body),
        [self = shared_from_this()](const std::error_code& error, std::size_t) { self->OnBody(error); });
}

void Link::OnBody(const std::error_code& error) {
    if (!ReadDone(error)) {
        return;
    }
    // Only a whole packet counts as traffic and towards linkIn. Bytes of an unfinished packet, or
    // those read by Drain, do neither.
    m_lastTraffic = std::chrono::steady_clock::now();
    m_counts.linkIn += m_current.size;
    if (m_state != State::Finishing) {
        Dispatch(m_current, m_body);
    }
    ContinueReading();
}

void Link::OnReadEnd(const std::error_code& error) {
    if (error != asio::error::eof) {
        Terminate("read failed: " + error.message());
        return;
    }
    // The client's close ends the link only when our sending side is shut too. If packets are
    // still going out, WriteNext sees m_inputEnded after its shutdown and terminates there, so
    // either order of the two closes works.
    m_inputEnded = true;
    if (m_state != State::Finishing) {
        Finish("closed by the client");
    } else if (m_sendClosed) {
        Terminate(m_finishReason);
    }
}

// Reads and discards input while finishing, to learn when the client closes. If a header or body
// read is still pending it returns, and that read's handler comes back here.
void Link::Drain() {
    if (m_reading || m_inputEnded || m_state != State::Finishing) {
        return;
    }
    m_reading = true;
    m_socket.async_read_some(asio::buffer(m_drainBuffer),
                             [self = shared_from_this()](const std::error_code& error, std::size_t) {
                                 if (self->ReadDone(error)) {
                                     self->Drain();
                                 }
                             });
}

void Link::Dispatch(const wire::PacketHeader& header, std::span<const std::uint8_t> body) {
    // Cleared by whatever packet comes first. On a link that starts Open, a login is therefore
    // answered only as the very first packet; a later one is logged and ignored like other packets
    // on channel 0.
    const bool first = std::exchange(m_firstPacket, false);
    const bool login = header.channel == 0 && header.type == wire::kAuthRequest;
    switch (m_state) {
    case State::AwaitingLogin:
        if (login) {
            OnLogin(body);
        } else {
            Finish("the first packet is not a login request");
        }
        break;
    case State::Open:
        if (login && first) {
            OnLogin(body);
        } else if (header.channel != 0) {
            OnChannelPacket(header, body);
        } else {
            m_context.log.Write(m_name, " ignored a type ", header.type, " packet on channel 0");
        }
        break;
    default:
        m_context.log.Write(m_name, " ignored a type ", header.type, " packet while the login is unanswered");
        break;
    }
}

// Chooses a rule for this login and carries it out. Status 1 opens the link, any other status is
// sent and then followed by Finish, and the remaining kinds send no login reply at all.
void Link::OnLogin(std::span<const std::uint8_t> body) {
    const Config& config = m_context.config;
    const auto request = ParseLoginRequest(body);
    if (!request) {
        RefuseLogin("malformed login request");
        return;
    }
    const std::string& user = request->user;
    if (user.size() > kMaxUserName) {
        RefuseLogin("login with a user name of " + std::to_string(user.size()) + " bytes");
        return;
    }
    // An account's own rules, when it has some, replace the general ones. The shared login state
    // picks which of them applies this time.
    const auto account = config.accounts.find(user);
    const bool known = account != config.accounts.end();
    const LoginRules& rules = known && !account->second.login.empty() ? account->second.login : config.login;
    const LoginRule& rule = rules[m_context.logins.NextRule(user, known, rules.size())];

    std::uint32_t status = 1;
    switch (rule.kind) {
    case LoginRule::Kind::Silent:
        m_context.log.Write(m_name, " login ", text::Quote(user), ": no reply");
        // Deadline still counts this state as logging in, measured from the link's start and not
        // from this request.
        m_state = State::LoginUnanswered;
        return;
    case LoginRule::Kind::Close:
        Finish("login " + text::Quote(user) + " closed without a reply");
        return;
    case LoginRule::Kind::Message:
        m_context.log.Write(m_name, " login ", text::Quote(user), ": server message instead of a reply");
        SendServerMessage(rule.code, rule.text);
        return;
    case LoginRule::Kind::Status:
        status = rule.status;
        break;
    case LoginRule::Kind::Check:
        // Without authentication a Check rule leaves status at 1. With it, an unknown user and a
        // wrong password both give 3, so the reply doesn't tell them apart.
        if (config.authenticate) {
            const bool match =
                known && PasswordMatches(request->password, account->second.password, config.scrambleKey);
            status = match ? 1 : 3;
        }
        break;
    }
    m_context.log.Write(m_name, " login ", text::Quote(user), ": status ", status);
    Queue(0, wire::MakeAuthReply(status));
    if (status == 1) {
        m_user = user;
        m_state = State::Open;
        // The deadline changes from the login limit to the idle limit, so the timer is set anew.
        Watch();
    } else {
        Finish("login refused");
    }
}

void Link::RefuseLogin(const std::string& why) {
    m_context.log.Write(m_name, " ", why, ": status 3");
    Queue(0, wire::MakeAuthReply(3));
    Finish("login refused");
}

void Link::OnChannelPacket(const wire::PacketHeader& header, std::span<const std::uint8_t> body) {
    const std::uint32_t index = header.channel;
    const auto it = m_channels.find(index);
    const bool known = it != m_channels.end();
    // With maxChannels 2 and two channels open, an open for a third index is answered by an empty
    // close packet and nothing is stored for it. An open for a known index doesn't reach this
    // limit.
    if (header.type == wire::kOpen && !known && m_channels.size() >= m_context.config.maxChannels) {
        m_context.log.Write(m_name, " channel ", index, " refused: ", m_channels.size(),
                            " channels are open");
        Queue(index, wire::MakePacket(index, wire::kClose, {}));
    } else if (header.type == wire::kOpen && !known) {
        // The serial is new for each channel, while the client may use an index again.
        auto channel = std::make_shared<Channel>(m_port, m_context.loops.Next(), m_nextSerial++, index,
                                                 m_context.handlers, m_context.config.DefaultMode(m_protocol),
                                                 m_user, m_context.log);
        m_channels.emplace(index, channel);
        PassData(channel, body);
    } else if ((header.type == wire::kOpen || header.type == wire::kData) && known) {
        if (header.type == wire::kOpen) {
            m_context.log.Write(m_name, " channel ", index, " opened again; taken as data");
        }
        PassData(it->second, body);
    } else if (header.type == wire::kClose && known) {
        const auto channel = it->second;
        m_channels.erase(it);
        // What is still queued for the channel would reach the client after it let go of the index.
        PurgeQueued(index);
        // No further header is read until the channel has taken the close, so a reopening of this
        // index cannot be handled before that.
        m_awaitingClose = true;
        ToChannel(channel, [bytes = wire::Bytes(body.begin(), body.end()), port = m_port](Channel& closed) {
            closed.ReceiveClose(bytes);
            port->Post([](Link& link) { link.CloseTaken(); });
        });
        // The purge may have freed room for the channels that wait.
        OfferRoom();
    } else {
        m_context.log.Write(m_name, " ignored a type ", header.type, " packet for ", known ? "" : "unknown ",
                            "channel ", index);
    }
}

// Removes a closed channel's packets from the queue and gives back their reserved bytes. With
// three packets in the current write, the search starts at the fourth; between two trickled bytes
// it skips just the started front packet.
void Link::PurgeQueued(std::uint32_t channel) {
    // The packets in a write now, and a front packet partly written, have to go out whole.
    const bool frontStarted = !m_queue.empty() && m_queue.front().sent > 0;
    const auto first =
        m_queue.begin() + static_cast<std::ptrdiff_t>(m_writing ? m_packetsInWrite : frontStarted);
    // std::remove_if applies the predicate exactly once to each element, so the release inside it
    // happens once per packet.
    const auto end = std::remove_if(first, m_queue.end(), [&](const Outgoing& out) {
        if (out.channel != channel) {
            return false;
        }
        m_port->Release(out.bytes.size());
        return true;
    });
    m_queue.erase(end, m_queue.end());
}

void Link::WriteNext() {
    if (m_writing || m_pausing || m_state == State::Closed) {
        return;
    }
    // An empty queue on a finishing link means everything has been sent. Shutting only the sending
    // side tells the client so while its own close can still be read.
    if (m_queue.empty()) {
        if (m_state == State::Finishing && !m_sendClosed) {
            std::error_code ignored;
            m_socket.shutdown(asio::socket_base::shutdown_send, ignored);
            m_sendClosed = true;
            if (m_inputEnded) {
                Terminate(m_finishReason);
            }
        }
        return;
    }
    m_writing = true;
    std::vector<asio::const_buffer> buffers;
    // Trickling sends a single byte of the front packet. Otherwise up to kMaxPacketsInWrite
    // packets go out in one gathered write, each from the point it has reached.
    if (m_trickle) {
        const Outgoing& out = m_queue.front();
        buffers.push_back(asio::buffer(out.bytes.data() + out.sent, 1));
    } else {
        for (const Outgoing& out : m_queue) {
            if (buffers.size() == kMaxPacketsInWrite) {
                break;
            }
            buffers.push_back(asio::buffer(out.bytes.data() + out.sent, out.bytes.size() - out.sent));
        }
    }
    // PurgeQueued relies on this count to leave the packets of the current write alone.
    m_packetsInWrite = buffers.size();
    asio::async_write(m_socket, buffers,
                      [self = shared_from_this()](const std::error_code& error, std::size_t written) {
                          self->OnWritten(error, written);
                      });
}

void Link::OnWritten(const std::error_code& error, std::size_t written) {
    m_writing = false;
    if (m_state == State::Closed) {
        return;
    }
    if (error) {
        Terminate("write failed: " + error.message());
        return;
    }
    m_lastTraffic = std::chrono::steady_clock::now();
    m_counts.linkOut += written;
    m_port->Release(written);
    // Spreads the written bytes over the queue from the front. For packets of 100 and 50 bytes and
    // 150 written, the first takes 100 and is popped, then the second takes 50. A trickled byte
    // only moves the front packet's sent forward until it is complete.
    while (written > 0) {
        Outgoing& out = m_queue.front();
        const std::size_t taken = std::min(written, out.bytes.size() - out.sent);
        out.sent += taken;
        written -= taken;
        if (out.sent == out.bytes.size()) {
            m_queue.pop_front();
        }
    }
    if (m_state != State::Finishing) {
        ReadHeader(); // may have paused for the queue
    }
    if (m_trickle && m_trickle->count() > 0 && !m_queue.empty()) {
        // Keeps WriteNext from starting early when a packet is queued or Finish runs during the
        // pause; the timer's handler resumes the writing.
        m_pausing = true;
        m_trickleTimer.expires_after(*m_trickle);
        m_trickleTimer.async_wait([self = shared_from_this()](const std::error_code& error) {
            self->m_pausing = false;
            if (!error && self->m_state != State::Closed) {
                self->WriteNext();
            }
        });
    } else {
        WriteNext();
    }
    // After the next write is under way, so what the channels queue now waits its turn.
    OfferRoom();
}

// The moment at which the current state has lasted too long. A limit of 0 means none, and
// finishing links have none here because the linger timer bounds them.
std::optional<std::chrono::steady_clock::time_point> Link::Deadline() const {
    const Config& config = m_context.config;
    const bool loggingIn = m_state == State::AwaitingLogin || m_state == State::LoginUnanswered;
    if (loggingIn && config.loginTimeoutMs > 0) {
        return m_started + std::chrono::milliseconds(config.loginTimeoutMs);
    }
    if (m_state == State::Open && config.idleTimeoutMs > 0) {
        return m_lastTraffic + std::chrono::milliseconds(config.idleTimeoutMs);
    }
    return std::nullopt;
}

// Setting the expiry cancels an earlier wait, whose handler then gets an error and does nothing,
// so one watch is active at a time.
void Link::Watch() {
    if (const auto deadline = Deadline()) {
        m_watchdog.expires_at(*deadline);
        m_watchdog.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (!error) {
                self->OnWatchdog();
            }
        });
    }
}

// Traffic doesn't reset the timer; the deadline is worked out again when it fires. With an idle
// limit of 30 s and the last packet at 20 s, the timer set for 30 s finds a deadline of 50 s and
// is set for that.
void Link::OnWatchdog() {
    const auto deadline = Deadline();
    if (!deadline) {
        return;
    }
    if (std::chrono::steady_clock::now() < *deadline) {
        Watch();
    } else if (m_state == State::Open) {
        Terminate("idle for " + std::to_string(m_context.config.idleTimeoutMs) + " ms");
    } else {
        Terminate("no login within " + std::to_string(m_context.config.loginTimeoutMs) + " ms");
    }
}

// Orderly end, where the first reason given is kept. Channels are abandoned at once, and from here
// Queue and Accept take nothing more, so only what is already queued goes out.
void Link::Finish(const std::string& reason) {
    if (m_state == State::Finishing || m_state == State::Closed) {
        return;
    }
    m_state = State::Finishing;
    m_finishReason = reason;
    m_context.log.Write(m_name, " ending: ", reason);
    AbandonChannels();
    m_lingerTimer.expires_after(kLinger);
    m_lingerTimer.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (!error) {
            self->Terminate(self->m_finishReason + "; the client did not close its side");
        }
    });
    // With nothing queued and no write or pause pending, this shuts the sending side right away,
    // and terminates if the client has already closed. Drain then finds the link closed and
    // returns.
    WriteNext();
    Drain();
}

void Link::Terminate(const std::string& reason) {
    if (m_state == State::Closed) {
        return;
    }
    // Set before anything else so that a second call returns early, and the byte report and
    // linkEnded happen once. Handlers of reads and writes ended by closing the socket see this
    // state and stop.
    m_state = State::Closed;
    m_context.log.Write(m_name, " closed: ", reason);
    AbandonChannels();
    ReportBytes();
    m_trickleTimer.cancel();
    m_lingerTimer.cancel();
    m_watchdog.cancel();
    std::error_code ignored;
    m_socket.close(ignored);
    m_queue.clear();
    m_port->Close();
    m_waitingForRoom.clear();
    m_context.linkEnded(m_id);
}

void Link::ReportBytes() {
    m_context.log.Write(m_name, " bytes: ", m_counts.linkIn, " in and ", m_counts.linkOut,
                        " out on the link, ", m_counts.originIn, " from origins and ", m_counts.originOut,
                        " to them");
    m_context.stats.Write("link link=", m_id, " protocol=", ProtocolName(m_protocol),
                          " user=", text::Quote(m_user), " link_in=", m_counts.linkIn,
                          " link_out=", m_counts.linkOut, " origin_in=", m_counts.originIn,
                          " origin_out=", m_counts.originOut);
}

void Link::AbandonChannels() {
    // The map is emptied before the channels are told, so packets they still send with their
    // serial no longer match in Accept. When Terminate follows Finish, there is nothing left to
    // abandon.
    const auto channels = std::move(m_channels);
    m_channels.clear();
    for (const auto& [index, channel] : channels) {
        ToChannel(channel, [](Channel& abandoned) { abandoned.Abandon(); });
    }
}

} // namespace vxaccel
