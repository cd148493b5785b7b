#include "tools/vxaccel/Link.h"

#include "tools/vxaccel/Channel.h"
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Log.h"
#include "tools/vxaccel/LoginRequest.h"
#include "tools/vxaccel/ScramblePassword.h"

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>

namespace vxaccel {

namespace {

// How long a finishing link waits for the client to close its side.
constexpr std::chrono::seconds kLinger{10};

} // namespace

Link::Link(asio::ip::tcp::socket socket, std::uint64_t id, ServerContext& context)
    : socket_(std::move(socket)), trickleTimer_(socket_.get_executor()), lingerTimer_(socket_.get_executor()),
      watchdog_(socket_.get_executor()), id_(id), context_(context), name_("link " + std::to_string(id)),
      state_(context.config.authenticate ? State::AwaitingLogin : State::Open),
      started_(std::chrono::steady_clock::now()), lastTraffic_(started_) {
    if (context.config.trickleMs) {
        trickle_ = std::chrono::milliseconds(*context.config.trickleMs);
    }
}

Link::~Link() = default;

void Link::Start() {
    std::error_code ignored;
    const auto peer = socket_.remote_endpoint(ignored);
    context_.log.Write(name_, " open from ", peer.address().to_string(), ":", peer.port());
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    Watch();
    ReadHeader();
}

void Link::Close(const std::string& reason) {
    Terminate(reason);
}

void Link::Queue(std::uint32_t channel, wire::Bytes packet) {
    if (state_ == State::Finishing || state_ == State::Closed || packet.empty()) {
        return;
    }
    queuedBytes_ += packet.size();
    queue_.push_back(Outgoing{channel, std::move(packet)});
    WriteNext();
}

bool Link::HasRoom() const {
    return queuedBytes_ == 0 || queuedBytes_ < context_.config.sendQueueLimit;
}

void Link::WaitForRoom(std::weak_ptr<Channel> channel) {
    waitingForRoom_.push_back(std::move(channel));
}

void Link::OfferRoom() {
    for (std::size_t turns = waitingForRoom_.size(); turns > 0 && HasRoom() && !waitingForRoom_.empty();
         --turns) {
        const auto channel = waitingForRoom_.front().lock();
        waitingForRoom_.pop_front();
        if (channel) {
            channel->OnRoom();
        }
    }
}

void Link::ForgetChannel(std::uint32_t index, const Channel* channel) {
    const auto it = channels_.find(index);
    if (it != channels_.end() && it->second.get() == channel) {
        channels_.erase(it);
    }
}

void Link::SendServerMessage(std::int32_t code, std::string_view text) {
    context_.log.Write(name_, " server message ", code, " ", text::Quote(text));
    Queue(0, wire::MakeServerMessage(code, text));
    Finish("server message sent");
}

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

void Link::StopReading() {
    context_.log.Write(name_, " stops reading");
    stopReading_ = true;
}

void Link::Trickle(std::chrono::milliseconds pause) {
    context_.log.Write(name_, " writes one byte at a time, ", pause.count(), " ms apart");
    trickle_ = pause;
}

void Link::ContinueReading() {
    if (state_ == State::Finishing) {
        Drain();
    } else {
        ReadHeader();
    }
}

void Link::ReadHeader() {
    if (reading_ || stopReading_ || state_ == State::Closed || !HasRoom()) {
        return;
    }
    reading_ = true;
    asio::async_read(
        socket_, asio::buffer(header_),
        [self = shared_from_this()](const std::error_code& error, std::size_t) { self->OnHeader(error); });
}

bool Link::ReadDone(const std::error_code& error) {
    reading_ = false;
    if (state_ == State::Closed) {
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
    if (state_ == State::Finishing) {
        Drain();
        return;
    }
    current_ = wire::DecodeHeader(header_);
    if (const auto problem = wire::CheckHeader(current_)) {
        Terminate("malformed header: " + *problem);
        return;
    }
    body_.resize(current_.BodySize());
    if (body_.empty()) {
        OnBody({});
        return;
    }
    reading_ = true;
    asio::async_read(
        socket_, asio::buffer(body_),
        [self = shared_from_this()](const std::error_code& error, std::size_t) { self->OnBody(error); });
}

void Link::OnBody(const std::error_code& error) {
    if (!ReadDone(error)) {
        return;
    }
    lastTraffic_ = std::chrono::steady_clock::now();
    if (state_ != State::Finishing) {
        Dispatch(current_, body_);
    }
    ContinueReading();
}

void Link::OnReadEnd(const std::error_code& error) {
    if (error != asio::error::eof) {
        Terminate("read failed: " + error.message());
        return;
    }
    inputEnded_ = true;
    if (state_ != State::Finishing) {
        Finish("closed by the client");
    } else if (sendClosed_) {
        Terminate(finishReason_);
    }
}

void Link::Drain() {
    if (reading_ || inputEnded_ || state_ != State::Finishing) {
        return;
    }
    reading_ = true;
    socket_.async_read_some(asio::buffer(drainBuffer_),
                            [self = shared_from_this()](const std::error_code& error, std::size_t) {
                                if (self->ReadDone(error)) {
                                    self->Drain();
                                }
                            });
}

void Link::Dispatch(const wire::PacketHeader& header, std::span<const std::uint8_t> body) {
    const bool first = std::exchange(firstPacket_, false);
    const bool login = header.channel == 0 && header.type == wire::EP_AUTH_REQ;
    switch (state_) {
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
            context_.log.Write(name_, " ignored a type ", header.type, " packet on channel 0");
        }
        break;
    default:
        context_.log.Write(name_, " ignored a type ", header.type, " packet while the login is unanswered");
        break;
    }
}

void Link::OnLogin(std::span<const std::uint8_t> body) {
    const Config& config = context_.config;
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
    const auto account = config.accounts.find(user);
    const bool known = account != config.accounts.end();
    const LoginRules& rules = known && !account->second.login.empty() ? account->second.login : config.login;
    const LoginRule& rule = rules[context_.logins.NextRule(user, known, rules.size())];

    std::uint32_t status = 1;
    switch (rule.kind) {
    case LoginRule::Kind::Silent:
        context_.log.Write(name_, " login ", text::Quote(user), ": no reply");
        state_ = State::LoginUnanswered;
        return;
    case LoginRule::Kind::Close:
        Finish("login " + text::Quote(user) + " closed without a reply");
        return;
    case LoginRule::Kind::Message:
        context_.log.Write(name_, " login ", text::Quote(user), ": server message instead of a reply");
        SendServerMessage(rule.code, rule.text);
        return;
    case LoginRule::Kind::Status:
        status = rule.status;
        break;
    case LoginRule::Kind::Check:
        if (config.authenticate) {
            const bool match =
                known && PasswordMatches(request->password, account->second.password, config.scrambleKey);
            status = match ? 1 : 3;
        }
        break;
    }
    context_.log.Write(name_, " login ", text::Quote(user), ": status ", status);
    Queue(0, wire::MakeAuthReply(status));
    if (status == 1) {
        state_ = State::Open;
        Watch();
    } else {
        Finish("login refused");
    }
}

void Link::RefuseLogin(const std::string& why) {
    context_.log.Write(name_, " ", why, ": status 3");
    Queue(0, wire::MakeAuthReply(3));
    Finish("login refused");
}

void Link::OnChannelPacket(const wire::PacketHeader& header, std::span<const std::uint8_t> body) {
    const std::uint32_t index = header.channel;
    const auto it = channels_.find(index);
    const bool known = it != channels_.end();
    if (header.type == wire::EP_OPEN && !known && channels_.size() >= context_.config.maxChannels) {
        context_.log.Write(name_, " channel ", index, " refused: ", channels_.size(), " channels are open");
        Queue(index, wire::MakePacket(index, wire::EP_CLOSE, {}));
    } else if (header.type == wire::EP_OPEN && !known) {
        auto channel = std::make_shared<Channel>(weak_from_this(), socket_.get_executor(), index,
                                                 context_.handlers, context_.config.defaultMode, context_.log,
                                                 name_ + " channel " + std::to_string(index));
        channels_.emplace(index, channel);
        channel->Receive(body);
    } else if ((header.type == wire::EP_OPEN || header.type == wire::EP_DATA) && known) {
        if (header.type == wire::EP_OPEN) {
            context_.log.Write(name_, " channel ", index, " opened again; taken as data");
        }
        it->second->Receive(body);
    } else if (header.type == wire::EP_CLOSE && known) {
        const auto channel = it->second;
        channels_.erase(it);
        // What is still queued for the channel would reach the client after it let go of the index.
        PurgeQueued(index);
        channel->ReceiveClose(body);
        OfferRoom();
    } else {
        context_.log.Write(name_, " ignored a type ", header.type, " packet for ", known ? "" : "unknown ",
                           "channel ", index);
    }
}

void Link::PurgeQueued(std::uint32_t channel) {
    // The front packet may be partly written, or in a write now; it has to go out whole.
    const bool frontStarted = writing_ || (!queue_.empty() && queue_.front().sent > 0);
    const auto first = queue_.begin() + (frontStarted ? 1 : 0);
    const auto end = std::remove_if(first, queue_.end(), [&](const Outgoing& out) {
        if (out.channel != channel) {
            return false;
        }
        queuedBytes_ -= out.bytes.size();
        return true;
    });
    queue_.erase(end, queue_.end());
}

void Link::WriteNext() {
    if (writing_ || pausing_ || state_ == State::Closed) {
        return;
    }
    if (queue_.empty()) {
        if (state_ == State::Finishing && !sendClosed_) {
            std::error_code ignored;
            socket_.shutdown(asio::socket_base::shutdown_send, ignored);
            sendClosed_ = true;
            if (inputEnded_) {
                Terminate(finishReason_);
            }
        }
        return;
    }
    writing_ = true;
    const Outgoing& out = queue_.front();
    const std::size_t size = trickle_ ? 1 : out.bytes.size() - out.sent;
    asio::async_write(socket_, asio::buffer(out.bytes.data() + out.sent, size),
                      [self = shared_from_this()](const std::error_code& error, std::size_t written) {
                          self->OnWritten(error, written);
                      });
}

void Link::OnWritten(const std::error_code& error, std::size_t written) {
    writing_ = false;
    if (state_ == State::Closed) {
        return;
    }
    if (error) {
        Terminate("write failed: " + error.message());
        return;
    }
    lastTraffic_ = std::chrono::steady_clock::now();
    Outgoing& out = queue_.front();
    out.sent += written;
    queuedBytes_ -= written;
    if (out.sent == out.bytes.size()) {
        queue_.pop_front();
    }
    if (state_ != State::Finishing) {
        ReadHeader(); // may have paused for the queue
    }
    if (trickle_ && trickle_->count() > 0 && !queue_.empty()) {
        pausing_ = true;
        trickleTimer_.expires_after(*trickle_);
        trickleTimer_.async_wait([self = shared_from_this()](const std::error_code& error) {
            self->pausing_ = false;
            if (!error && self->state_ != State::Closed) {
                self->WriteNext();
            }
        });
    } else {
        WriteNext();
    }
    // After the next write is under way, so what the channels queue now waits its turn.
    OfferRoom();
}

std::optional<std::chrono::steady_clock::time_point> Link::Deadline() const {
    const Config& config = context_.config;
    const bool loggingIn = state_ == State::AwaitingLogin || state_ == State::LoginUnanswered;
    if (loggingIn && config.loginTimeoutMs > 0) {
        return started_ + std::chrono::milliseconds(config.loginTimeoutMs);
    }
    if (state_ == State::Open && config.idleTimeoutMs > 0) {
        return lastTraffic_ + std::chrono::milliseconds(config.idleTimeoutMs);
    }
    return std::nullopt;
}

void Link::Watch() {
    if (const auto deadline = Deadline()) {
        watchdog_.expires_at(*deadline);
        watchdog_.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (!error) {
                self->OnWatchdog();
            }
        });
    }
}

void Link::OnWatchdog() {
    const auto deadline = Deadline();
    if (!deadline) {
        return;
    }
    if (std::chrono::steady_clock::now() < *deadline) {
        Watch();
    } else if (state_ == State::Open) {
        Terminate("idle for " + std::to_string(context_.config.idleTimeoutMs) + " ms");
    } else {
        Terminate("no login within " + std::to_string(context_.config.loginTimeoutMs) + " ms");
    }
}

void Link::Finish(const std::string& reason) {
    if (state_ == State::Finishing || state_ == State::Closed) {
        return;
    }
    state_ = State::Finishing;
    finishReason_ = reason;
    context_.log.Write(name_, " ending: ", reason);
    AbandonChannels();
    lingerTimer_.expires_after(kLinger);
    lingerTimer_.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (!error) {
            self->Terminate(self->finishReason_ + "; the client did not close its side");
        }
    });
    WriteNext();
    Drain();
}

void Link::Terminate(const std::string& reason) {
    if (state_ == State::Closed) {
        return;
    }
    state_ = State::Closed;
    context_.log.Write(name_, " closed: ", reason);
    AbandonChannels();
    trickleTimer_.cancel();
    lingerTimer_.cancel();
    watchdog_.cancel();
    std::error_code ignored;
    socket_.close(ignored);
    queue_.clear();
    queuedBytes_ = 0;
    waitingForRoom_.clear();
    context_.linkEnded(id_);
}

void Link::AbandonChannels() {
    const auto channels = std::move(channels_);
    channels_.clear();
    for (const auto& [index, channel] : channels) {
        channel->Abandon();
    }
}

} // namespace vxaccel
