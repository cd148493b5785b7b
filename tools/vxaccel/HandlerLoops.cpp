/*
 * Runs handlers on threads of their own and deals new channels out in turn.
 */
#include "tools/vxaccel/HandlerLoops.h"

namespace vxaccel {

// The work guard keeps run() from returning while nothing is pending; the thread comes last
// because it uses m_io at once.
HandlerLoop::HandlerLoop()
    : m_work(asio::make_work_guard(m_io)), m_fetcher(m_io), m_thread([this] { m_io.run(); }) {}

HandlerLoop::~HandlerLoop() {
    Stop();
}

void HandlerLoop::Stop() {
    m_io.stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

HandlerLoops::HandlerLoops(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) {
        m_loops.push_back(std::make_unique<HandlerLoop>());
    }
}

void HandlerLoops::Stop() {
    for (const auto& loop : m_loops) {
        loop->Stop();
    }
}

HandlerLoop& HandlerLoops::Next() {
    HandlerLoop& loop = *m_loops[m_next];
    // With three loops the turns go 0, 1, 2, 0.
    m_next = (m_next + 1) % m_loops.size();
    return loop;
}

} // namespace vxaccel
