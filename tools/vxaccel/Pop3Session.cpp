/*
 * Relays a POP3 session in both directions, buffering each side until whole lines have come. Each
 * command sent on queues the kind of reply it will get, and since replies come back in command
 * order, the front of the queue says how to read the server's next bytes. An entry stays at the
 * front until the last line of its reply has passed; ReplyDone then removes it.
 */
#include "tools/vxaccel/Pop3Session.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/MailParts.h"

namespace vxaccel {

namespace {

bool IsTerminator(std::string_view line) {
    return line == ".\r\n" || line == ".\n";
}

bool IsContinuation(std::string_view line) {
    return line.starts_with("+ ") || line == "+\r\n" || line == "+\n";
}

} // namespace

Pop3Session::Pop3Session(Output output) : MailSession(std::move(output)) {}

void Pop3Session::FromClient(std::string_view bytes) {
    m_fromClient.append(bytes);
    std::size_t at = 0;
    while (const auto line = NextLine(m_fromClient, at)) {
        OnCommand(*line);
    }
    // An unfinished line stays buffered for the next call. Erasing once after the loop keeps `at`
    // a valid offset while lines are being read.
    m_fromClient.erase(0, at);
}

void Pop3Session::OnCommand(std::string_view line) {
    // This comes first because a SASL response is not a command: it must neither queue a reply
    // kind nor reach the log line below.
    if (RelaySaslResponse(line, "POP3")) {
        return;
    }
    const std::string verb = Verb(line);
    // An argument changes the shape of the reply: LIST alone is answered by a list, LIST 3 by one
    // status line.
    const bool bare = Argument(line).empty();
    Kind kind = Kind::Single;
    if (verb == "RETR") {
        kind = Kind::Retrieve;
    } else if (verb == "CAPA") {
        kind = Kind::Capabilities;
    } else if (verb == "TOP" || (bare && (verb == "LIST" || verb == "UIDL" || verb == "AUTH"))) {
        kind = Kind::MultiLine;
    } else if (verb == "AUTH") {
        kind = Kind::Auth;
    }
    m_output.log("POP3 command " + text::Quote(LoggedCommand(line)));
    m_pending.push_back(kind);
    m_output.toServer(line);
}

void Pop3Session::FromServer(std::string_view bytes) {
    m_fromServer.append(bytes);
    const std::string_view buffer = m_fromServer;
    std::size_t at = 0;
    while (at < buffer.size()) {
        // An open multi-line response takes the bytes before the line reader does; what follows
        // its end in the same buffer is read as the next reply.
        if (m_response) {
            at += m_response->Feed(buffer.substr(at));
            if (m_response->Ended()) {
                m_response.reset();
                ReplyDone();
            }
            continue;
        }
        const auto line = NextLine(buffer, at);
        if (!line) {
            break;
        }
        if (m_inCapabilities) {
            OnCapabilityLine(*line);
        } else {
            OnStatusLine(*line);
        }
    }
    m_fromServer.erase(0, at);
}

void Pop3Session::OnStatusLine(std::string_view line) {
    m_output.toClient(line);
    const Kind kind = m_pending.empty() ? Kind::Single : m_pending.front();
    // The Auth entry stays at the front, so the server's next line is judged as part of the same
    // exchange.
    if (kind == Kind::Auth && IsContinuation(line)) {
        m_saslResponseDue = true; // the exchange goes on with the client's response
        return;
    }
    // A refusal has no body whatever the command was, so the reply ends here even for RETR.
    if (!line.starts_with("+OK")) {
        ReplyDone();
        return;
    }
    switch (kind) {
    case Kind::Capabilities:
        m_inCapabilities = true;
        break;
    case Kind::Retrieve:
        m_response.emplace([](const vxmail::MimePart& part) { return mailparts::Compress(part); },
                           [this](std::string_view wire) {
                               m_output.toClient(wire);
                               m_output.messageBytes(wire.size());
                           });
        break;
    case Kind::MultiLine:
        m_response.emplace(nullptr, [this](std::string_view wire) { m_output.toClient(wire); });
        break;
    default:
        ReplyDone();
    }
}

void Pop3Session::OnCapabilityLine(std::string_view line) {
    if (IsTerminator(line)) {
        m_inCapabilities = false;
        m_output.toClient(line);
        ReplyDone();
    } else if (Verb(line) == "STLS") {
        m_output.log("POP3 capability STLS withheld");
    } else {
        m_output.toClient(line);
    }
}

void Pop3Session::ReplyDone() {
    // Once the reply is over, whether accepted or refused, the client's next line is a command
    // again.
    m_saslResponseDue = false;
    if (!m_pending.empty()) {
        m_pending.pop_front();
    }
}

} // namespace vxaccel
