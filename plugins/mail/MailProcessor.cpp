/*
 * Carries both directions of a mail session: Guard receives the bytes, the derived class
 * interprets them in OnClientData or OnServerData, and the results go to the attached streams.
 * Replies keep their order through the queue m_replies, where an entry for the server's reply
 * blocks the local ones behind it until ReplyDone removes it. The streams must be attached before
 * anything is sent. A failure is thrown as MailError, stored in m_failure by Guard and returned
 * from then on.
 */
#include "plugins/mail/MailProcessor.h"

#include "plugins/mail/MailError.h"
#include "plugins/mail/Text.h"

#include <new>

namespace vxmail {

namespace {

// AddRef comes before Release so that storing the pointer already in the slot cannot destroy the
// object. A null value just empties the slot.
template <class TInterface> void Replace(TInterface*& slot, TInterface* value) {
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

void WriteAll(ISequentialStream* stream, std::string_view data) {
    if (!stream)
        throw MailError{E_UNEXPECTED}; // not attached
    // A stream may take less than offered: if 4 of 10 bytes are written, the other 6 are offered
    // next.
    while (!data.empty()) {
        ULONG written = 0;
        const HRESULT hr = stream->Write(data.data(), static_cast<ULONG>(data.size()), &written);
        if (FAILED(hr))
            throw MailError{hr};
        if (written == 0 || written > data.size())
            throw MailError{E_FAIL}; // a stream that takes nothing would loop for ever
        data.remove_prefix(written);
    }
}

} // namespace

MailProcessor::MailProcessor(DWORD protocol) : m_protocol(protocol) {}

MailProcessor::~MailProcessor() {
    Replace<ISequentialStream>(m_commandStream, nullptr);
    Replace<ISequentialStream>(m_responseStream, nullptr);
    Replace<IMailSink>(m_mailSink, nullptr);
    Replace<IMessageSink>(m_messageSink, nullptr);
}

STDMETHODIMP MailProcessor::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IVP_MailStream) {
        *ppv = static_cast<IVP_MailStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MailProcessor::AddRef() {
    return m_refs.fetch_add(1) + 1;
}

STDMETHODIMP_(ULONG) MailProcessor::Release() {
    // The count is kept in a local because the members are gone after the delete.
    const ULONG count = m_refs.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP MailProcessor::WriteCommand(const char* pData, ULONG cbData, ULONG* pcbWritten) {
    return Guard(pData, cbData, pcbWritten, true);
}

STDMETHODIMP MailProcessor::WriteResponse(const char* pData, ULONG cbData, ULONG* pcbWritten) {
    return Guard(pData, cbData, pcbWritten, false);
}

// The single entry for data of both directions. It turns the exceptions into HRESULTs, since they
// must not cross the COM interface, and reports either the full count or, on failure, 0.
HRESULT MailProcessor::Guard(const char* pData, ULONG cbData, ULONG* pcbWritten, bool command) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pData && cbData)
        return E_POINTER;
    if (FAILED(m_failure))
        return m_failure;
    const std::string_view data(pData ? pData : "", cbData);
    try {
        if (!command && m_inCommand) {
            // The mail sink answers the command it is being asked about.
            m_replies.back().text.append(data);
            // If no earlier reply is pending, the sink's text goes to the client at once;
            // otherwise it waits in its entry.
            DrainLocalReplies();
        } else if (command) {
            OnClientData(data);
        } else {
            OnServerData(data);
        }
    } catch (const MailError& error) {
        m_failure = error.hr;
    } catch (const std::bad_alloc&) {
        m_failure = E_OUTOFMEMORY;
    }
    // This covers a failure caught just now and one that a nested call from the sink stored in the
    // meantime.
    if (FAILED(m_failure))
        return m_failure;
    if (pcbWritten)
        *pcbWritten = cbData;
    return S_OK;
}

STDMETHODIMP MailProcessor::AttachCommandStream(ISequentialStream* pStream) {
    if (!pStream)
        return E_POINTER;
    Replace(m_commandStream, pStream);
    return S_OK;
}

STDMETHODIMP MailProcessor::AttachResponseStream(ISequentialStream* pStream) {
    if (!pStream)
        return E_POINTER;
    Replace(m_responseStream, pStream);
    return S_OK;
}

STDMETHODIMP MailProcessor::Unused1() {
    return E_NOTIMPL;
}

// Unlike the streams, a sink may be null, which detaches the current one; RunCommand then forwards
// the commands.
STDMETHODIMP MailProcessor::SetMailSink(IMailSink* pSink) {
    Replace(m_mailSink, pSink);
    return S_OK;
}

STDMETHODIMP MailProcessor::SetMessageSink(IMessageSink* pSink) {
    Replace(m_messageSink, pSink);
    return S_OK;
}

void MailProcessor::SendToServer(std::string_view data) {
    WriteAll(m_commandStream, data);
}

void MailProcessor::SendToClient(std::string_view data) {
    WriteAll(m_responseStream, data);
}

bool MailProcessor::RunCommand(std::string_view line, DWORD code, int kind) {
    const std::string_view text = WithoutLineBreak(line);
    DWORD disposition = VPMAIL_FORWARD;
    HRESULT hr = S_OK;
    // The entry has to exist before the sink is called, because Guard appends the sink's answer to
    // the back of the queue. While complete is false, draining cannot remove it.
    m_replies.push_back(Reply{kLocal, {}, 0, false});
    if (m_mailSink) {
        m_inCommand = true;
        hr = m_mailSink->OnCommand(text.data(), static_cast<ULONG>(text.size()), code, m_protocol,
                                   ++m_commands, 0, &disposition);
        m_inCommand = false;
    }
    // The sink's answer, if any, is the back entry until it is complete.
    Reply& local = m_replies.back();
    local.complete = true;
    if (FAILED(hr))
        throw MailError{hr};
    // Any disposition other than VPMAIL_ANSWERED forwards, as does the default when there is no
    // sink.
    const bool forward = disposition != VPMAIL_ANSWERED;
    if (!forward && local.text.empty())
        local.text = UnansweredReply();
    // For a forwarded command without sink text this just removes the empty entry, unless an older
    // reply is still due. The entry for the server's reply then lines up behind it.
    DrainLocalReplies();
    if (forward) {
        SendToServer(line);
        ExpectReply(kind);
    }
    return forward;
}

void MailProcessor::ExpectReply(int kind) {
    m_replies.push_back(Reply{kind, {}, 0, false});
}

int MailProcessor::OldestPending() const {
    return m_replies.empty() ? kNoCommand : m_replies.front().kind;
}

// With the queue at server, local, server, this removes the first entry, sends the local text and
// stops at the next server entry. Calling it with nothing due is harmless to the queue.
void MailProcessor::ReplyDone() {
    if (!m_replies.empty())
        m_replies.pop_front();
    DrainLocalReplies();
}

void MailProcessor::DrainLocalReplies() {
    while (!m_replies.empty() && m_replies.front().kind == kLocal) {
        Reply& reply = m_replies.front();
        // The text may grow between calls. After 7 bytes have gone out written is 7, and the next
        // call sends just what was appended since.
        if (reply.written < reply.text.size()) {
            SendToClient(std::string_view(reply.text).substr(reply.written));
            reply.written = reply.text.size();
        }
        if (!reply.complete)
            return;
        m_replies.pop_front();
    }
}

std::optional<std::string> MailProcessor::SinkTransform(const MimePart& part, const std::string& decoded) {
    return m_exchange.Transform(m_messageSink, part, decoded);
}

// Without a line break at stays where it is, so the caller can keep the unfinished rest for later.
std::optional<std::string_view> MailProcessor::NextLine(std::string_view buffer, size_t& at) {
    const size_t newline = buffer.find('\n', at);
    if (newline == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = buffer.substr(at, newline + 1 - at);
    at = newline + 1;
    return line;
}

void MailProcessor::LimitLine(size_t length, size_t limit, std::string_view reply, HRESULT hr) {
    if (length <= limit)
        return;
    // The reply goes straight to the client, past the queue, because the exception ends the
    // session. A length equal to limit is still accepted.
    SendToClient(reply);
    throw MailError{hr};
}

} // namespace vxmail
