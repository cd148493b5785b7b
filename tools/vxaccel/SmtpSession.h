#pragma once

#include "plugins/mail/DottedMessage.h"
#include "tools/vxaccel/MailSession.h"

#include <deque>
#include <optional>
#include <string>

namespace vxaccel {

// An SMTP session relayed for the client. The message of each DATA goes to the mail server with the
// parts the client compressed restored (mailparts::Restore); a part that cannot be restored ends the
// session before the message's end reaches the server, so nothing of it is delivered. After a 334
// continuation of AUTH, the client's next line is a SASL response: relayed, never logged.
class SmtpSession final : public MailSession {
public:
    explicit SmtpSession(Output output);

    void FromClient(std::string_view bytes) override;
    void FromServer(std::string_view bytes) override;

    // Whether a message is on its way from the client to the server.
    bool InMessage() const { return m_client == Client::Message; }

private:
    enum class Kind { Plain, Data, Auth };
    enum class Client { Commands, AwaitingData, Message };

    void ProcessClient();
    void OnCommand(std::string_view line);
    void OnReplyEnd(std::string_view line);

    std::string m_fromClient;
    std::string m_fromServer;
    std::deque<Kind> m_pending{Kind::Plain}; // the greeting comes first
    Client m_client = Client::Commands;
    std::optional<vxmail::DottedMessage> m_message;
};

} // namespace vxaccel
