/*
 * Each direction is buffered and cut into lines: commands go to the server, replies to the client.
 * m_pending holds one entry for each reply still due, in order, so that a reply can be matched to
 * its command. m_client says how the client's bytes are read: after DATA they are held until the
 * reply, which turns them into a message or back into commands.
 */
#include "tools/vxaccel/SmtpSession.h"

#include "tools/vxaccel/Codec1.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/MailHostLine.h"
#include "tools/vxaccel/MailParts.h"

namespace vxaccel {

SmtpSession::SmtpSession(Output output) : MailSession(std::move(output)) {}

void SmtpSession::FromClient(std::string_view bytes) {
    m_fromClient.append(bytes);
    ProcessClient();
}

void SmtpSession::ProcessClient() {
    // This is a view of m_fromClient, so the string must not change during the loop; `at` marks
    // what has been used, and the erase comes afterwards.
    const std::string_view buffer = m_fromClient;
    std::size_t at = 0;
    // Bytes after DATA wait for its reply: they are the message only after a 354.
    while (at < buffer.size() && m_client != Client::AwaitingData) {
        if (m_client == Client::Message) {
            // Feed returns how many bytes it took. What is left after the message's end is read as
            // commands in the next pass.
            at += m_message->Feed(buffer.substr(at));
            if (m_message->Ended()) {
                m_message.reset();
                m_client = Client::Commands;
                m_pending.push_back(Kind::Plain); // the server's answer to the message
                m_output.log("SMTP message relayed");
            }
            continue;
        }
        const auto line = NextLine(buffer, at);
        if (!line) {
            break;
        }
        OnCommand(*line);
    }
    m_fromClient.erase(0, at);
    // Nothing is consumed while the answer to DATA is due, so without this limit the buffer could
    // grow as long as the server stays silent.
    if (m_client == Client::AwaitingData && m_fromClient.size() > kMaxLine) {
        throw MailRefusal("too much from the client before the answer to DATA");
    }
}

void SmtpSession::OnCommand(std::string_view line) {
    // A SASL response adds nothing to m_pending: the entry of its AUTH is still at the front,
    // waiting for the final reply.
    if (RelaySaslResponse(line, "SMTP")) {
        return;
    }
    const std::string verb = Verb(line);
    const Kind kind = verb == "DATA" ? Kind::Data : verb == "AUTH" ? Kind::Auth : Kind::Plain;
    m_output.log("SMTP command " + text::Quote(LoggedCommand(line)));
    m_pending.push_back(kind);
    m_output.toServer(line);
    if (kind == Kind::Data) {
        m_client = Client::AwaitingData;
    }
}

void SmtpSession::FromServer(std::string_view bytes) {
    m_fromServer.append(bytes);
    std::size_t at = 0;
    while (const auto line = NextLine(m_fromServer, at)) {
        m_output.toClient(*line);
        // "250-..." goes on; "250 ..." (or anything else) ends a reply.
        if (line->size() < 4 || (*line)[3] != '-') {
            OnReplyEnd(*line);
        }
    }
    m_fromServer.erase(0, at);
}

void SmtpSession::OnReplyEnd(std::string_view line) {
    // A reply that no command is waiting for counts as plain and is only relayed.
    const Kind kind = m_pending.empty() ? Kind::Plain : m_pending.front();
    if (kind == Kind::Auth && line.starts_with("334")) {
        // The AUTH entry stays in m_pending, so a further 334 in the same exchange is recognised
        // too.
        m_saslResponseDue = true; // the exchange goes on with the client's response
        return;
    }
    m_saslResponseDue = false;
    if (!m_pending.empty()) {
        m_pending.pop_front();
    }
    if (kind != Kind::Data) {
        return;
    }
    // After "354" the client's bytes are the message, and its end adds the entry for the server's
    // next reply. After another reply, such as "550", they are commands again.
    if (line.starts_with("354")) {
        m_client = Client::Message;
        m_message.emplace(
            [](const vxmail::MimePart& part) {
                try {
                    return mailparts::Restore(part, vxmail::MimeRewriter::kMaxPart);
                } catch (const codec1::CodecError& error) {
                    throw MailRefusal(std::string("a compressed part cannot be restored: ") + error.what());
                }
            },
            [this](std::string_view wire) {
                m_output.toServer(wire);
                m_output.messageBytes(wire.size());
            });
    } else {
        m_client = Client::Commands;
    }
    // Takes up the bytes held since DATA; otherwise they would wait until the client sent more.
    ProcessClient();
}

} // namespace vxaccel
