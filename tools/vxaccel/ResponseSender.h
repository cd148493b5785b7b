#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxaccel {

class Channel;
struct HttpFault;

// The way out of an HTTP channel: a queue of response bytes, sent as the link has room and closed
// with the server's close once the response has ended. The queue has a limit that the producer (the
// origin transfer) respects by pausing; a chunked body is framed here. A fault for the request's
// path cuts the response where it says.
class ResponseSender {
public:
    ResponseSender(Channel& channel, std::size_t queueLimit);

    void SetFault(const HttpFault* fault) { m_fault = fault; }
    // The head; a chunked body's pieces are framed as chunks from then on.
    void Head(std::string_view head, bool chunked);
    void Body(std::string_view bytes);
    // The response is whole: the last chunk of a chunked body, then the close once all is out.
    void End();
    // The response cannot be finished: what is queued goes, then the close, without the chunked
    // body's last chunk, so the client sees the body cut short.
    void Abort();

    // Whether the queue is at its limit; the producer then waits.
    bool Full() const;
    // Sends what the link has room for (asking for OnRoom when it has none) and closes at the end.
    void Pump();
    // The close went out, the link was dropped or the response stalled for good: nothing more is
    // wanted.
    bool Finished() const { return m_finished || m_stalled; }
    bool Closed() const { return m_closed; }
    // Response bytes handed to the channel so far.
    std::uint64_t Sent() const { return m_sent; }

private:
    std::size_t Queued() const { return m_queue.size() - m_offset; }
    // Bytes that may go before a fault cuts the response.
    std::uint64_t Budget() const;
    bool HasCut() const;
    // Cuts the response as the fault says: the link dropped inside a packet, or nothing more sent.
    void Cut();

    Channel& m_channel;
    const std::size_t m_queueLimit;
    const HttpFault* m_fault = nullptr;
    std::string m_queue;
    std::size_t m_offset = 0;
    bool m_chunked = false;
    bool m_ended = false;
    bool m_finished = false;
    bool m_stalled = false;
    bool m_closed = false;
    std::uint64_t m_sent = 0;
};

} // namespace vxaccel
