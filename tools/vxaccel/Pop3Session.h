#pragma once

#include "plugins/mail/DottedMessage.h"
#include "tools/vxaccel/MailSession.h"

#include <deque>
#include <optional>
#include <string>

namespace vxaccel {

// A POP3 session relayed for the client. Each message a RETR fetches goes to the client part by part,
// compressed where that makes a part smaller (mailparts::Compress). The capability list loses STLS:
// TLS cannot pass a relay that reads the session line by line, and the client refuses STLS itself.
// After a "+ " continuation of AUTH, the client's next line is a SASL response (its credentials): it
// is relayed and never logged.
class Pop3Session final : public MailSession {
public:
    explicit Pop3Session(Output output);

    void FromClient(std::string_view bytes) override;
    void FromServer(std::string_view bytes) override;

private:
    // What the reply due answers: a status line alone, a multi-line response after +OK, a message, the
    // capability list, or an AUTH exchange that may continue.
    enum class Kind { Single, MultiLine, Retrieve, Capabilities, Auth };

    void OnCommand(std::string_view line);
    void OnStatusLine(std::string_view line);
    void OnCapabilityLine(std::string_view line);
    void ReplyDone();

    std::string m_fromClient;
    std::string m_fromServer;
    std::deque<Kind> m_pending{Kind::Single}; // the greeting comes first
    bool m_inCapabilities = false;
    std::optional<vxmail::DottedMessage> m_response; // a multi-line response in transit
};

} // namespace vxaccel
