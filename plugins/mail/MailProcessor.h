#pragma once

// The common part of the SMTP and POP3 processors: the IVP_MailStream object,
// its streams and sinks, and the order of replies. Every command the client
// sends gets exactly one reply, in order: forwarded commands get the server's,
// commands the mail sink answers get the sink's text at their place in line.

#include "interfaces/IVPMailStream.h"
#include "plugins/mail/MimeRewriter.h"
#include "plugins/mail/PartExchange.h"

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vxmail {

class MailProcessor : public IVP_MailStream {
public:
    MailProcessor(const MailProcessor&) = delete;
    MailProcessor& operator=(const MailProcessor&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP WriteCommand(const char* pData, ULONG cbData, ULONG* pcbWritten) override;
    STDMETHODIMP WriteResponse(const char* pData, ULONG cbData, ULONG* pcbWritten) override;
    STDMETHODIMP AttachCommandStream(ISequentialStream* pStream) override;
    STDMETHODIMP AttachResponseStream(ISequentialStream* pStream) override;
    STDMETHODIMP Unused1() override;
    STDMETHODIMP SetMailSink(IMailSink* pSink) override;
    STDMETHODIMP SetMessageSink(IMessageSink* pSink) override;

protected:
    // What a reply in line answers; the protocols add their own kinds.
    static constexpr int kNoCommand = -1;
    static constexpr int kLocal = 0;

    explicit MailProcessor(DWORD protocol);
    virtual ~MailProcessor();

    virtual void OnClientData(std::string_view data) = 0;
    virtual void OnServerData(std::string_view data) = 0;
    // The reply to a command that the sink took over without answering.
    virtual std::string_view UnansweredReply() const = 0;

    void SendToServer(std::string_view data);
    void SendToClient(std::string_view data);

    // Asks the mail sink about a client command line (with its line break);
    // forwards it and expects a reply of that kind unless the sink answered.
    // Returns whether it was forwarded.
    bool RunCommand(std::string_view line, DWORD code, int kind);
    // A reply of that kind is due to something the processor itself sent.
    void ExpectReply(int kind);
    // The kind of the oldest reply due, kNoCommand when none is.
    int OldestPending() const;
    // The reply to the oldest command is complete; replies the sink gave
    // to later commands follow it now.
    void ReplyDone();

    // The message sink's transform of a decoded part (see PartExchange).
    std::optional<std::string> SinkTransform(const MimePart& part, const std::string& decoded);

    // Takes the next line (with its line break) off buffer at at.
    static std::optional<std::string_view> NextLine(std::string_view buffer, size_t& at);
    // Ends the session with reply to the client and the failure hr when a
    // line, or the unfinished start of one, is longer than limit: the same
    // whether the line arrives whole or in pieces.
    void LimitLine(size_t length, size_t limit, std::string_view reply, HRESULT hr);

private:
    struct Reply {
        int kind;
        std::string text; // a local reply
        size_t written = 0;
        bool complete = false;
    };

    HRESULT Guard(const char* pData, ULONG cbData, ULONG* pcbWritten, bool command);
    void DrainLocalReplies();

    std::atomic<ULONG> m_refs = 1;
    DWORD m_protocol;
    ISequentialStream* m_commandStream = nullptr;
    ISequentialStream* m_responseStream = nullptr;
    IMailSink* m_mailSink = nullptr;
    IMessageSink* m_messageSink = nullptr;
    std::deque<Reply> m_replies;
    bool m_inCommand = false;
    DWORD m_commands = 0;
    HRESULT m_failure = S_OK;
    PartExchange m_exchange{*this};
};

} // namespace vxmail
