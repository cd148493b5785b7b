/*
 * Drives one mail channel through the stages Host, Connecting, Relaying and Done. The client's
 * bytes gather in m_input until the HOST line is read and the server connected; StartSession then
 * builds the MailSession and feeds it what is left. From there OnData and OnServerRead push bytes
 * into the session, whose output leaves through WriteServer and the channel. The flags m_reading
 * and m_writing keep at most one read and one write under way. The session finishes in End, and
 * completions that arrive later find the stage Done and return.
 */
#include "tools/vxaccel/MailRelayHandler.h"

#include "tools/vxaccel/Channel.h"
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Log.h"
#include "tools/vxaccel/MailHostLine.h"
#include "tools/vxaccel/MailServices.h"
#include "tools/vxaccel/Pop3Session.h"
#include "tools/vxaccel/SmtpSession.h"

#include <asio/connect.hpp>
#include <asio/write.hpp>

namespace vxaccel {

namespace {

// The first line may be this long before it is taken for no HOST line at all.
constexpr std::size_t kMaxHostLine = 4096;
// What a dropped link's last packet carries of its announced body.
constexpr std::size_t kDroppedBodyBytes = 100;

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

// Resolver, socket and timer share the channel's executor. The members have no lock, so that
// executor must not run two of their completions at once.
MailRelayHandler::MailRelayHandler(Channel& channel, const MailServices& services, Protocol protocol)
    : m_channel(channel), m_services(services), m_protocol(protocol), m_name(ProtocolName(protocol)),
      m_resolver(channel.Executor()), m_socket(channel.Executor()), m_connectTimer(channel.Executor()) {}

MailRelayHandler::~MailRelayHandler() = default;

// The channel must already be owned by a shared_ptr: shared_from_this throws std::bad_weak_ptr
// otherwise.
std::shared_ptr<Channel> MailRelayHandler::Hold() const {
    return m_channel.shared_from_this();
}

void MailRelayHandler::OnData(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Counted in every stage, so the reported client_in includes the HOST line and whatever comes
    // after Done.
    m_fromClient += bytes.size();
    switch (m_stage) {
    case Stage::Host:
        m_input.append(text);
        ReadHostLine();
        break;
    case Stage::Connecting:
        m_input.append(text);
        break;
    case Stage::Relaying:
        Guarded([&] { m_session->FromClient(text); });
        break;
    case Stage::Done:
        break;
    }
}

void MailRelayHandler::ReadHostLine() {
    const std::size_t newline = m_input.find('\n');
    // The line may arrive in pieces: up to kMaxHostLine bytes without an LF wait for the next
    // OnData, which searches again from the start.
    if (newline == std::string::npos) {
        if (m_input.size() > kMaxHostLine) {
            Refuse("no HOST line");
        }
        return;
    }
    std::string_view line(m_input.data(), newline);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    try {
        const OriginUrl server = ParseMailHostLine(line);
        // Set before the allow-list check, so that the statistics line of a refused session still
        // names the server.
        m_server = server.Authority();
        if (!m_services.config.allowMailHosts.Allows(server)) {
            Refuse("the mail server " + server.Authority() + " is not in the mail allow-list");
            return;
        }
        // line points into m_input and must not be used after this. What remains is the start of
        // the client's dialogue, kept for StartSession.
        m_input.erase(0, newline + 1);
        m_channel.GetLog().Write(m_channel.Name(), " ", m_name, " relay to ", server.Authority());
        Connect(server);
    } catch (const MailRefusal& refusal) {
        Refuse(refusal.what());
    }
}

void MailRelayHandler::Connect(const OriginUrl& server) {
    m_stage = Stage::Connecting;
    // One time-out covers the name lookup and the connection attempts together, since the timer is
    // stopped only when a connection stands.
    m_connectTimer.expires_after(std::chrono::milliseconds(m_services.config.originConnectTimeoutMs));
    m_connectTimer.async_wait([this, self = Hold()](const std::error_code& error) {
        // Cancelling cannot recall an expiry that is already queued, which arrives without an
        // error; the stage test keeps it from refusing a session that has started.
        if (!error && m_stage == Stage::Connecting) {
            Refuse("the mail server " + m_server + " did not answer in time");
        }
    });
    // A literal address has just passed Allows in ReadHostLine, so it needs neither lookup nor
    // filter.
    if (server.address) {
        ConnectTo(server, {asio::ip::tcp::endpoint(*server.address, server.port)});
        return;
    }
    m_resolver.async_resolve(
        server.host, std::to_string(server.port),
        [this, self = Hold(), server](const std::error_code& error,
                                      const asio::ip::tcp::resolver::results_type& results) {
            // The time-out or an abandoned link may have ended the session during the lookup.
            // Refuse does not look at the stage itself, so without this test a second reply would
            // be sent.
            if (m_stage != Stage::Connecting) {
                return;
            }
            if (error) {
                Refuse("the mail server " + m_server + " cannot be found: " + error.message());
                return;
            }
            // A listed name may lead only to addresses the allow-list lets it reach.
            std::vector<asio::ip::tcp::endpoint> endpoints;
            for (const auto& entry : results) {
                if (m_services.config.allowMailHosts.AllowsConnection(server, entry.endpoint().address(),
                                                                      server.port)) {
                    endpoints.push_back(entry.endpoint());
                }
            }
            ConnectTo(server, std::move(endpoints));
        });
}

void MailRelayHandler::ConnectTo(const OriginUrl& server, std::vector<asio::ip::tcp::endpoint> endpoints) {
    // Reached when the filter in Connect has left nothing; async_connect would only report a
    // general error for an empty list.
    if (endpoints.empty()) {
        Refuse("the mail server " + server.Authority() + " leads to no allowed address");
        return;
    }
    asio::async_connect(m_socket, endpoints,
                        [this, self = Hold()](const std::error_code& error, const asio::ip::tcp::endpoint&) {
                            if (m_stage != Stage::Connecting) {
                                return;
                            }
                            if (error) {
                                Refuse("the mail server " + m_server +
                                       " cannot be reached: " + error.message());
                                return;
                            }
                            m_connectTimer.cancel();
                            StartSession();
                        });
}

void MailRelayHandler::StartSession() {
    // Must come first: ReadServer, WriteServer and WriteNext do nothing in any other stage.
    m_stage = Stage::Relaying;
    MailSession::Output output{
        [this](std::string_view bytes) { WriteServer(bytes); },
        [this](std::string_view bytes) { m_channel.Send(Bytes(bytes)); },
        [this](const std::string& line) { m_channel.GetLog().Write(m_channel.Name(), " ", line); },
        [this](std::size_t bytes) { OnMessageBytes(bytes); }};
    if (m_protocol == Protocol::Smtp) {
        m_session = std::make_unique<SmtpSession>(std::move(output));
    } else {
        m_session = std::make_unique<Pop3Session>(std::move(output));
    }
    // The read completes from the loop and not inside this call, so the client's early bytes below
    // reach the session before anything from the server.
    ReadServer();
    if (!m_input.empty()) {
        // Moved to a local first, as a moved-from string has no specified content until it is
        // cleared.
        const std::string input = std::move(m_input);
        m_input.clear();
        Guarded([&] { m_session->FromClient(input); });
    }
    // A close during Connecting was only noted by OnClientClose, so it takes effect here.
    if (m_clientClosed) {
        WriteNext(); // ends the session once what the client sent has gone
    }
}

// Exceptions other than these two pass through to the caller. After a refusal the stage is Done,
// so callers may go on to ReadServer or WriteNext, which then return at once.
template <typename Step> void MailRelayHandler::Guarded(Step step) {
    try {
        step();
    } catch (const MailRefusal& refusal) {
        Refuse(refusal.what());
    } catch (const std::bad_alloc&) {
        Refuse("out of memory");
    }
}

void MailRelayHandler::ReadServer() {
    // A second read at the same time would write into the same m_readBuffer.
    if (m_reading || m_stage != Stage::Relaying) {
        return;
    }
    // What the mail server sends waits there while the link has no room for more.
    if (!m_channel.HasRoom()) {
        // Nothing is pending on the socket now; reading resumes when OnRoom calls back in here.
        m_channel.WhenRoom();
        return;
    }
    m_reading = true;
    m_socket.async_read_some(
        asio::buffer(m_readBuffer),
        [this, self = Hold()](const std::error_code& error, std::size_t size) { OnServerRead(error, size); });
}

void MailRelayHandler::OnServerRead(const std::error_code& error, std::size_t size) {
    m_reading = false;
    if (m_stage != Stage::Relaying) {
        return;
    }
    if (error) {
        End(error == asio::error::eof ? "closed by the mail server"
                                      : "the mail server's connection failed: " + error.message());
        return;
    }
    m_fromServer += size;
    m_channel.CountOriginBytes(size, 0);
    // The session gets a view of m_readBuffer, which the next read overwrites, so it has to copy
    // any part it keeps. That is why ReadServer follows only after it returns.
    Guarded([&] { m_session->FromServer(std::string_view(m_readBuffer.data(), size)); });
    ReadServer();
}

void MailRelayHandler::OnRoom() {
    ReadServer();
}

void MailRelayHandler::WriteServer(std::string_view bytes) {
    if (m_stage != Stage::Relaying || bytes.empty()) {
        return;
    }
    // Counted when queued, so the reported server_out includes bytes still waiting when the
    // session ends.
    m_toServer += bytes.size();
    m_channel.CountOriginBytes(0, bytes.size());
    // The bytes are copied, as the view may not outlive the call. A deque keeps its elements in
    // place when one is added at the back, so the write under way can go on using the front one.
    m_writes.emplace_back(bytes);
    WriteNext();
}

void MailRelayHandler::WriteNext() {
    // async_write may send one buffer in several pieces, and a second write begun meanwhile could
    // mix its bytes in between.
    if (m_writing || m_stage != Stage::Relaying) {
        return;
    }
    if (m_writes.empty()) {
        if (m_clientClosed) {
            End("closed by the client");
        }
        return;
    }
    m_writing = true;
    asio::async_write(m_socket, asio::buffer(m_writes.front()),
                      [this, self = Hold()](const std::error_code& error, std::size_t) {
                          m_writing = false;
                          // Has to precede pop_front: End clears m_writes, and popping an empty
                          // deque is undefined.
                          if (m_stage != Stage::Relaying) {
                              return;
                          }
                          if (error) {
                              End("the mail server's connection failed: " + error.message());
                              return;
                          }
                          m_writes.pop_front();
                          WriteNext();
                      });
}

void MailRelayHandler::OnMessageBytes(std::size_t bytes) {
    // The sum runs over the whole session, not one message. With mailDropAfter at 1000, two pieces
    // of 600 bytes give 600, then 1200, and the second drops the link.
    m_messageBytes += bytes;
    const auto& dropAfter = m_services.config.mailDropAfter;
    if (dropAfter && m_messageBytes >= *dropAfter && m_stage == Stage::Relaying) {
        m_channel.GetLog().Write(m_channel.Name(), " drops the link after ", m_messageBytes,
                                 " bytes of a message");
        // The link's end abandons the channel, which ends the session.
        m_channel.DropLinkInBody(kDroppedBodyBytes);
    }
}

// Before the HOST line there is no server to finish with, so the session ends at once. While
// relaying, WriteNext ends it now if the queue is empty, or after the last queued write.
void MailRelayHandler::OnClientClose() {
    m_clientClosed = true;
    if (m_stage == Stage::Host) {
        End("closed by the client before its HOST line");
    } else if (m_stage == Stage::Relaying) {
        WriteNext();
    }
}

void MailRelayHandler::OnAbandon() {
    End("the link ended");
}

void MailRelayHandler::Refuse(const std::string& why) {
    m_channel.GetLog().Write(m_channel.Name(), " ", m_name, " relay refused: ", why);
    // For "out of memory" an SMTP client reads "421 4.3.0 vxaccel: out of memory" and a POP3
    // client "-ERR vxaccel: out of memory".
    const std::string reply =
        m_protocol == Protocol::Smtp ? "421 4.3.0 vxaccel: " + why + "\r\n" : "-ERR vxaccel: " + why + "\r\n";
    // Sent before End, which closes the channel.
    m_channel.Send(Bytes(reply));
    End("refused");
}

void MailRelayHandler::End(std::string_view how) {
    if (m_stage == Stage::Done) {
        return;
    }
    // The first reason wins: a later or nested End returns above, so it neither reports nor closes
    // again.
    m_stage = Stage::Done;
    std::error_code ignored;
    m_connectTimer.cancel();
    m_resolver.cancel();
    // A message the client had not finished never gets its end: the server drops what it has of it.
    m_socket.close(ignored);
    m_writes.clear();
    Report(how);
    m_channel.Close();
}

void MailRelayHandler::Report(std::string_view how) {
    // exchange returns the old value, so only the first call gets past this.
    if (std::exchange(m_reported, true)) {
        return;
    }
    m_channel.GetLog().Write(m_channel.Name(), " ", m_name, " relay ended (", how, "): ", m_fromClient,
                             " bytes from the client, ", m_toServer, " to the mail server, ", m_fromServer,
                             " from it, ", m_channel.BytesSent(), " on the link to the client");
    m_services.stats.Write("mail link=", m_channel.LinkId(), " channel=", m_channel.Index(),
                           " protocol=", m_name, " user=", text::Quote(m_channel.User()),
                           " server=", text::Quote(m_server), " client_in=", m_fromClient,
                           " server_out=", m_toServer, " server_in=", m_fromServer,
                           " link_out=", m_channel.BytesSent(), " end=", text::Quote(how));
}

} // namespace vxaccel
