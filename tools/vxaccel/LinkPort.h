#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace vxaccel {

class Link;

// A link as its channels see it from their handler threads. Every call into the link goes to the
// link's thread through Post, in the order the channel made them; the room in the link's send queue
// is kept here, so that a handler can check it at once. The link owns the packets; the room counts
// their bytes from the moment a channel queues them until they are written or dropped.
class LinkPort {
public:
    LinkPort(std::weak_ptr<Link> link, asio::any_io_executor executor, std::uint64_t id,
             std::size_t sendQueueLimit)
        : m_link(std::move(link)), m_executor(std::move(executor)), m_id(id), m_limit(sendQueueLimit) {}

    std::uint64_t LinkId() const { return m_id; }

    // Runs call(link) on the link's thread, unless the link has gone by then.
    template <typename Call> void Post(Call call) const {
        asio::post(m_executor, [link = m_link, call = std::move(call)]() mutable {
            if (const auto alive = link.lock()) {
                call(*alive);
            }
        });
    }

    // Whether less than the limit waits to be written (an empty queue always has room).
    bool HasRoom() const {
        const std::size_t queued = m_queued.load(std::memory_order_relaxed);
        return !m_closed.load(std::memory_order_relaxed) && (queued == 0 || queued < m_limit);
    }
    // While channels wait for room, only the one whose turn it is may queue: as much as the limit in
    // each turn (so one packet beyond), whatever the link writes meanwhile, so that every turn carries
    // alike and none lasts while the room keeps coming back.
    bool HasRoomFor(std::uint32_t channel) const {
        if (m_waiting.load(std::memory_order_relaxed) == 0) {
            return HasRoom();
        }
        return !m_closed.load(std::memory_order_relaxed) &&
               m_turn.load(std::memory_order_relaxed) == channel &&
               m_turnLeft.load(std::memory_order_relaxed) > 0;
    }
    void Reserve(std::uint32_t channel, std::size_t bytes) {
        if (m_turn.load(std::memory_order_relaxed) == channel) {
            m_turnLeft.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
        }
        Reserve(bytes);
    }
    void Reserve(std::size_t bytes) { m_queued.fetch_add(bytes, std::memory_order_relaxed); }
    void Release(std::size_t bytes) { m_queued.fetch_sub(bytes, std::memory_order_relaxed); }
    void AddWaiting() { m_waiting.fetch_add(1, std::memory_order_relaxed); }
    // By the channel whose turn it was, as soon as it has queued (0 is never a channel's index).
    void EndTurn() { m_turn.store(0, std::memory_order_relaxed); }

    // For the link's thread.
    void RemoveWaiting() { m_waiting.fetch_sub(1, std::memory_order_relaxed); }
    // Given while there is room.
    void GiveTurn(std::uint32_t channel) {
        m_turnLeft.store(static_cast<std::int64_t>(m_limit), std::memory_order_relaxed);
        m_turn.store(channel, std::memory_order_relaxed);
    }
    // The link has ended: no room any more, for any channel.
    void Close() { m_closed.store(true, std::memory_order_relaxed); }

private:
    const std::weak_ptr<Link> m_link;
    const asio::any_io_executor m_executor;
    const std::uint64_t m_id;
    const std::size_t m_limit;
    std::atomic<std::size_t> m_queued{0};
    std::atomic<std::size_t> m_waiting{0};
    std::atomic<std::uint32_t> m_turn{0};
    std::atomic<std::int64_t> m_turnLeft{0}; // bytes the channel whose turn it is may still queue
    std::atomic<bool> m_closed{false};
};

} // namespace vxaccel
