#pragma once

// POP3Processor: relays a POP3 session between a mail client and the
// channel. Each message a RETR fetches comes in part by part through the
// message sink, which decodes compressed parts (see PartEntities.h).

#include "plugins/mail/DottedMessage.h"
#include "plugins/mail/MailProcessor.h"

#include <optional>
#include <string>

namespace vxmail {

class Pop3Processor final : public MailProcessor {
public:
    static constexpr size_t kMaxCommandLine = 4096;
    static constexpr size_t kMaxStatusLine = 4096;

    Pop3Processor();

private:
    // kMultiLine: a multi-line response follows "+OK"; kRetrieve: and it is a message.
    enum Kind { kSingleLine = 1, kMultiLine, kRetrieve };

    void OnClientData(std::string_view data) override;
    void OnServerData(std::string_view data) override;
    std::string_view UnansweredReply() const override;

    void OnCommandLine(std::string_view line);
    void LimitCommandLine(size_t length);
    void LimitStatusLine(size_t length);
    std::optional<std::string> OnPart(const MimePart& part);

    bool m_hostSent = false;
    std::string m_fromClient;
    std::string m_fromServer;
    std::optional<DottedMessage> m_response; // the multi-line response in transit
};

} // namespace vxmail
