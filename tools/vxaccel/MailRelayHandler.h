#pragma once

#include "tools/vxaccel/ChannelHandler.h"
#include "tools/vxaccel/MailSession.h"
#include "tools/vxaccel/Protocol.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

class Channel;
struct MailServices;
struct OriginUrl;

// A channel that carries one mail session (POP3 or SMTP) to the mail server named in its first line
// ("HOST: h: p", MailHostLine.h), when the mail allow-list has that server: connected, then relayed
// both ways through the protocol's MailSession, which rewrites the message parts. The server's
// greeting is the first thing the client reads. A session that cannot start (a bad or refused HOST
// line, a server that cannot be reached) is answered in the protocol's form and the channel closes.
// Either side's end ends the other's: the client's close after what it sent has gone to the server,
// the server's close after what it sent has gone to the client. While the link has no room, the
// mail server is not read.
class MailRelayHandler final : public ChannelHandler {
public:
    MailRelayHandler(Channel& channel, const MailServices& services, Protocol protocol);
    ~MailRelayHandler() override;

    void OnData(std::span<const std::uint8_t> bytes) override;
    void OnClientClose() override;
    void OnRoom() override;
    void OnAbandon() override;

private:
    enum class Stage { Host, Connecting, Relaying, Done };

    // Every operation on the mail server's socket holds the channel, and so this handler with its
    // socket and buffers, until it completes: a write in pieces goes on using both. Closing the socket
    // completes them at once.
    std::shared_ptr<Channel> Hold() const;
    void ReadHostLine();
    void Connect(const OriginUrl& server);
    void ConnectTo(const OriginUrl& server, std::vector<asio::ip::tcp::endpoint> endpoints);
    void StartSession();
    // Runs a step of the session; a MailRefusal ends the session with the protocol's reply.
    template <typename Step> void Guarded(Step step);
    void ReadServer();
    void OnServerRead(const std::error_code& error, std::size_t size);
    void WriteServer(std::string_view bytes);
    void WriteNext();
    void OnMessageBytes(std::size_t bytes);
    // Ends the session with the protocol's failure reply to the client.
    void Refuse(const std::string& why);
    // Ends the session: the mail server's connection at once, the channel after what is queued.
    void End(std::string_view how);
    // The session's log and statistics lines, once.
    void Report(std::string_view how);

    Channel& m_channel;
    const MailServices& m_services;
    const Protocol m_protocol;
    const std::string m_name; // "POP3" or "SMTP" in the log
    Stage m_stage = Stage::Host;
    std::string m_input; // the client's bytes before the session starts
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_connectTimer;
    std::unique_ptr<MailSession> m_session;
    std::array<char, 64 * 1024> m_readBuffer{};
    bool m_reading = false;
    bool m_serverEnded = false;
    std::deque<std::string> m_writes;
    bool m_writing = false;
    bool m_clientClosed = false;
    std::string m_server; // host:port, once known
    std::uint64_t m_messageBytes = 0;
    std::uint64_t m_fromClient = 0;
    std::uint64_t m_fromServer = 0;
    std::uint64_t m_toServer = 0;
    bool m_reported = false;
};

} // namespace vxaccel
