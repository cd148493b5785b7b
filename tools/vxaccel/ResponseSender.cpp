/*
 * Response bytes are queued by Head, Body and End, and Pump alone moves them to the channel, in
 * packets of at most wire::kMaxBody bytes. Pump returns when the channel has no room, so it has to
 * be called again when room comes, and also after bytes or the end have been added. A fault's
 * counts are measured against m_sent, which includes the head and the chunk framing as well as the
 * body.
 */
#include "tools/vxaccel/ResponseSender.h"

#include "tools/vxaccel/Channel.h"
#include "tools/vxaccel/HttpFault.h"
#include "tools/vxaccel/Wire.h"

#include <algorithm>
#include <limits>

namespace vxaccel {

namespace {

// Body bytes written of the packet the link is dropped inside.
constexpr std::size_t kDroppedPacketBytes = 100;

// Remainders come lowest digit first, so each is put in front: 300 gives 12, 2, 1 and so "12c".
// The do loop runs once even for zero, which gives "0".
std::string ChunkSize(std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kHex[size % 16]);
        size /= 16;
    } while (size > 0);
    return digits + "\r\n";
}

} // namespace

ResponseSender::ResponseSender(Channel& channel, std::size_t queueLimit)
    : m_channel(channel), m_queueLimit(queueLimit) {}

void ResponseSender::Head(std::string_view head, bool chunked) {
    m_queue.append(head);
    m_chunked = chunked;
}

void ResponseSender::Body(std::string_view bytes) {
    // An empty piece must not be framed, because a chunk of size zero would end the chunked body
    // early.
    if (Finished() || bytes.empty()) {
        return;
    }
    if (m_chunked) {
        m_queue += ChunkSize(bytes.size());
    }
    m_queue.append(bytes);
    if (m_chunked) {
        m_queue += "\r\n";
    }
}

void ResponseSender::End() {
    if (m_chunked) {
        m_queue += "0\r\n\r\n";
    }
    m_ended = true;
}

void ResponseSender::Abort() {
    m_ended = true;
}

bool ResponseSender::Full() const {
    return Queued() >= m_queueLimit;
}

std::uint64_t ResponseSender::Budget() const {
    std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
    if (!m_fault) {
        return budget;
    }
    // The inner min holds each remainder at zero once m_sent has passed the count, so the unsigned
    // subtraction cannot wrap. With dropAfter 500, stallAfter 300 and 200 bytes sent, the budget
    // is 100.
    for (const auto& limit : {m_fault->dropAfter, m_fault->stallAfter}) {
        if (limit) {
            budget = std::min(budget, *limit - std::min(*limit, m_sent));
        }
    }
    return budget;
}

bool ResponseSender::HasCut() const {
    return m_fault && (m_fault->dropAfter || m_fault->stallAfter);
}

void ResponseSender::Cut() {
    m_queue.clear();
    m_offset = 0;
    // The lower count decides which cut is made; a tie goes to the drop.
    const bool dropsFirst =
        m_fault->dropAfter && (!m_fault->stallAfter || *m_fault->dropAfter <= *m_fault->stallAfter);
    if (dropsFirst) {
        m_finished = true;
        m_channel.DropLinkInBody(kDroppedPacketBytes);
    } else {
        m_stalled = true;
    }
}

void ResponseSender::Pump() {
    while (!Finished() && Queued() > 0) {
        // This comes before the check for room, so a cut that is due does not wait for the link.
        // It also keeps the size below from being zero, which would make the loop spin.
        if (HasCut() && Budget() == 0) {
            Cut();
            return;
        }
        if (!m_channel.HasRoom()) {
            m_channel.WhenRoom();
            return;
        }
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>({Queued(), wire::kMaxBody, Budget()}));
        m_channel.Send(wire::AsBytes(std::string_view(m_queue).substr(m_offset, size)));
        m_offset += size;
        m_sent += size;
    }
    if (m_offset > 0 && m_offset == m_queue.size()) {
        m_queue.clear();
        m_offset = 0;
    } else if (m_offset > m_queueLimit) {
        // Erasing moves the rest of the queue to the front, so it waits until more than
        // m_queueLimit sent bytes have piled up.
        m_queue.erase(0, m_offset);
        m_offset = 0;
    }
    if (!Finished() && m_ended && Queued() == 0) {
        // A fault whose count the response never reached cuts it at its end, before the close.
        if (HasCut()) {
            Cut();
            return;
        }
        m_finished = true;
        m_closed = true;
        m_channel.Close();
    }
}

} // namespace vxaccel
