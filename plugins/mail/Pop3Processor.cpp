/*
 * Relays commands to the server and replies to the client, each direction through its own buffer
 * that holds bytes until a line is complete. Every command is given a reply kind as it is sent,
 * and the oldest pending kind tells how to read the next server line: as a whole reply, or as the
 * status line before a multi-line response. Such a response passes through m_response until it
 * ends, and only messages fetched by RETR have their parts offered to the sink.
 */
#include "plugins/mail/Pop3Processor.h"

#include "plugins/mail/CommandCodes.h"
#include "plugins/mail/MailError.h"
#include "plugins/mail/PartEntities.h"

namespace vxmail {

Pop3Processor::Pop3Processor() : MailProcessor(VPMAIL_PROTOCOL_POP3) {}

void Pop3Processor::OnClientData(std::string_view data) {
    m_fromClient.append(data);
    // The lines are views into m_fromClient, so the buffer may be cut only after the loop.
    const std::string_view buffer = m_fromClient;
    size_t at = 0;
    while (const auto line = NextLine(buffer, at))
        OnCommandLine(*line);
    m_fromClient.erase(0, at);
    // What remains is an unfinished line; checking it here stops a line that never ends from
    // growing the buffer without limit.
    LimitCommandLine(m_fromClient.size());
}

void Pop3Processor::LimitCommandLine(size_t length) {
    LimitLine(length, kMaxCommandLine, "-ERR Line too long\r\n", VXMAIL_E_COMMANDTOOLONG);
}

void Pop3Processor::LimitStatusLine(size_t length) {
    LimitLine(length, kMaxStatusLine, "-ERR Mail server reply line too long\r\n", VXMAIL_E_REPLYTOOLONG);
}

void Pop3Processor::OnCommandLine(std::string_view line) {
    LimitCommandLine(line.size());
    if (!m_hostSent) { // the owner's "HOST:" line; the server answers it with the greeting
        m_hostSent = true;
        SendToServer(line);
        ExpectReply(kSingleLine);
        return;
    }
    std::string buffer;
    const DWORD code = Pop3CommandCode(VerbOf(line, buffer));
    // The argument decides the reply form: "LIST" is answered with a listing, "LIST 1" with a
    // single line.
    const bool bare = ArgumentOf(line).empty();
    Kind kind = kSingleLine;
    if (code == VPMAIL_CMD_RETR)
        kind = kRetrieve;
    else if (code == VPMAIL_CMD_TOP || code == VPMAIL_CMD_CAPA ||
             (bare && (code == VPMAIL_CMD_LIST || code == VPMAIL_CMD_UIDL || code == VPMAIL_CMD_AUTH)))
        kind = kMultiLine;
    RunCommand(line, code, kind);
}

void Pop3Processor::OnServerData(std::string_view data) {
    m_fromServer.append(data);
    const std::string_view buffer = m_fromServer;
    size_t at = 0;
    while (at < buffer.size()) {
        if (m_response) {
            // Feed may stop before the end of the data, since the status line of the next reply
            // can follow the response in the same block.
            at += m_response->Feed(buffer.substr(at));
            if (m_response->Ended()) {
                m_response.reset();
                ReplyDone();
            }
            continue;
        }
        const auto line = NextLine(buffer, at);
        if (!line)
            break;
        LimitStatusLine(line->size());
        SendToClient(*line);
        const int kind = OldestPending();
        // A refusal such as "-ERR" has no response after it, so the reply is complete with this
        // line.
        if ((kind == kMultiLine || kind == kRetrieve) && line->starts_with("+OK")) {
            PartHandler handler;
            if (kind == kRetrieve)
                handler = [this](const MimePart& part) { return OnPart(part); };
            // ReplyDone waits until the response has ended, which keeps this command the oldest
            // pending one meanwhile.
            m_response.emplace(std::move(handler), [this](std::string_view wire) { SendToClient(wire); });
            continue;
        }
        ReplyDone();
    }
    m_fromServer.erase(0, at);
    LimitStatusLine(m_fromServer.size());
}

std::string_view Pop3Processor::UnansweredReply() const {
    return "-ERR Command not available\r\n";
}

std::optional<std::string> Pop3Processor::OnPart(const MimePart& part) {
    const std::string decoded = Decode(part.encoding, part.rawBody);
    const auto output = SinkTransform(part, decoded);
    if (!output || *output == decoded)
        return std::nullopt; // unchanged parts keep their exact bytes
    // A part that arrived compressed gets its original fields back; any other part keeps its own
    // fields and encoding.
    return IsCompressedPart(part) ? RestoredEntity(part, *output) : ReencodedEntity(part, *output);
}

} // namespace vxmail
