#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
#include <memory>
#include <utility>

namespace vxaccel {

// Threads for work that would hold up every link if it ran on the I/O thread: compressing and
// decoding bodies. A job's result goes back to the I/O thread.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads) : m_pool(threads) {}
    // Waits for the jobs under way; their results are posted to a loop that still exists.
    ~WorkerPool() { m_pool.join(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs work() on a worker and then done(result) on `executor`, unless `owner` has gone by then.
    // The job holds the owner only weakly (so it is never destroyed on a worker), and work() must not
    // touch it.
    template <typename Owner, typename Work, typename Done>
    void Run(std::weak_ptr<Owner> owner, asio::any_io_executor executor, Work work, Done done) {
        asio::post(m_pool, [owner = std::move(owner), executor = std::move(executor), work = std::move(work),
                            done = std::move(done)]() mutable {
            auto result = work();
            asio::post(executor, [owner = std::move(owner), done = std::move(done),
                                  result = std::move(result)]() mutable {
                if (const auto alive = owner.lock()) {
                    done(std::move(result));
                }
            });
        });
    }

private:
    asio::thread_pool m_pool;
};

} // namespace vxaccel
