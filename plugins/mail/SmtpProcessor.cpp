/*
 * Relays commands and replies line by line, and passes the message after DATA through a part
 * rewriter on its way to the server. The client side moves from Commands to AwaitingData when DATA
 * is sent, then to Message or back to Commands depending on the server's reply. Client bytes are
 * therefore handled from two places: when they arrive, and when that reply settles what the
 * waiting bytes mean.
 */
#include "plugins/mail/SmtpProcessor.h"

#include "plugins/mail/CommandCodes.h"
#include "plugins/mail/MailError.h"
#include "plugins/mail/PartEntities.h"

namespace vxmail {

SmtpProcessor::SmtpProcessor() : MailProcessor(VPMAIL_PROTOCOL_SMTP) {}

void SmtpProcessor::OnClientData(std::string_view data) {
    m_fromClient.append(data);
    ProcessClient();
}

void SmtpProcessor::ProcessClient() {
    const std::string_view buffer = m_fromClient;
    size_t at = 0;
    // While the reply to DATA is open, later bytes stay in the buffer. After "DATA" and "QUIT" in
    // one block, QUIT is message text if the server answers 354, and a command otherwise.
    while (at < buffer.size() && m_client != Client::AwaitingData) {
        if (m_client == Client::Message) {
            at += m_message->Feed(buffer.substr(at));
            if (m_message->Ended()) {
                m_message.reset();
                m_client = Client::Commands;
            }
            continue;
        }
        const auto line = NextLine(buffer, at);
        if (!line)
            break;
        OnCommandLine(*line);
    }
    m_fromClient.erase(0, at);
    // The line limit suits only commands; bytes held back behind DATA have their own larger limit
    // below.
    if (m_client == Client::Commands)
        LimitCommandLine(m_fromClient.size());
    if (m_client == Client::AwaitingData && m_fromClient.size() > kMaxAhead)
        throw MailError{VXMAIL_E_TOOMUCHAHEAD};
}

void SmtpProcessor::LimitCommandLine(size_t length) {
    LimitLine(length, kMaxCommandLine, "500 5.5.2 Line too long\r\n", VXMAIL_E_COMMANDTOOLONG);
}

void SmtpProcessor::LimitReplyLine(size_t length) {
    LimitLine(length, kMaxReplyLine, "421 4.4.0 Mail server reply line too long\r\n", VXMAIL_E_REPLYTOOLONG);
}

void SmtpProcessor::OnCommandLine(std::string_view line) {
    LimitCommandLine(line.size());
    if (!m_hostSent) { // the owner's "HOST:" line; the server answers it with the greeting
        m_hostSent = true;
        SendToServer(line);
        ExpectReply(kPlain);
        return;
    }
    std::string buffer;
    const DWORD code = SmtpCommandCode(VerbOf(line, buffer));
    // The state changes only if RunCommand returns true; otherwise the following lines are still
    // read as commands.
    if (RunCommand(line, code, code == VPMAIL_CMD_DATA ? kData : kPlain) && code == VPMAIL_CMD_DATA)
        m_client = Client::AwaitingData;
}

void SmtpProcessor::OnServerData(std::string_view data) {
    m_fromServer.append(data);
    const std::string_view buffer = m_fromServer;
    size_t at = 0;
    while (const auto line = NextLine(buffer, at)) {
        LimitReplyLine(line->size());
        SendToClient(*line);
        // "250-..." continues a reply, "250 ..." (or anything else) ends it
        if (line->size() >= 4 && (*line)[3] == '-')
            continue;
        // The kind is taken while this reply is still pending, before ReplyDone.
        const bool data = OldestPending() == kData;
        ReplyDone();
        if (data) {
            m_client = line->starts_with("354") ? Client::Message : Client::Commands;
            if (m_client == Client::Message)
                m_message.emplace([this](const MimePart& part) { return OnPart(part); },
                                  [this](std::string_view wire) { SendToServer(wire); });
            // The client may be silent until it hears more, so bytes it sent ahead must be handled
            // now, after the new state and m_message are set.
            ProcessClient();
        }
    }
    m_fromServer.erase(0, at);
    LimitReplyLine(m_fromServer.size());
}

std::string_view SmtpProcessor::UnansweredReply() const {
    return "502 5.5.1 Command not available\r\n";
}

std::optional<std::string> SmtpProcessor::OnPart(const MimePart& part) {
    // A base64 body wrapped at 64 characters shows why the round trip is checked: EncodeBase64
    // wraps at 76, the texts differ, and the part goes out unchanged.
    const std::string decoded = Decode(part.encoding, part.rawBody);
    // The server restores a part by encoding its body again: only a body that comes back byte for
    // byte that way may go compressed, or the message would arrive changed.
    if (Encode(part.encoding, decoded) != part.rawBody)
        return std::nullopt;
    const auto compressed = SinkTransform(part, decoded);
    if (!compressed)
        return std::nullopt;
    // Base64 and the added fields cost space, so the size is compared on the finished entity,
    // headers included.
    std::string entity = CompressedEntity(part, *compressed);
    // A part that would not get smaller goes as it is.
    if (entity.size() >= part.rawHeaders.size() + part.rawBody.size())
        return std::nullopt;
    return entity;
}

} // namespace vxmail
