#pragma once

// SMTPProcessor: relays an SMTP session between a mail client and the
// channel. The message of each DATA goes out part by part through the
// message sink (compressed parts in the private form, see PartEntities.h).

#include "plugins/mail/DottedMessage.h"
#include "plugins/mail/MailProcessor.h"

#include <optional>
#include <string>

namespace vxmail {

class SmtpProcessor final : public MailProcessor {
public:
    static constexpr size_t kMaxCommandLine = 4096;
    static constexpr size_t kMaxReplyLine = 4096;
    // What a client may send after DATA before the server's answer to it.
    static constexpr size_t kMaxAhead = 64 * 1024;

    SmtpProcessor();

private:
    enum Kind { kPlain = 1, kData };
    enum class Client { Commands, AwaitingData, Message };

    void OnClientData(std::string_view data) override;
    void OnServerData(std::string_view data) override;
    std::string_view UnansweredReply() const override;

    void ProcessClient();
    void OnCommandLine(std::string_view line);
    void LimitCommandLine(size_t length);
    void LimitReplyLine(size_t length);
    std::optional<std::string> OnPart(const MimePart& part);

    Client m_client = Client::Commands;
    bool m_hostSent = false;
    std::string m_fromClient;
    std::string m_fromServer;
    std::optional<DottedMessage> m_message;
};

} // namespace vxmail
