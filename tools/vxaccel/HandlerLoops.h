#pragma once

#include "tools/vxaccel/OriginFetcher.h"

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace vxaccel {

// One thread that runs the handlers of the channels given to it, with an I/O loop and an origin
// fetcher of its own (a libcurl multi handle is driven by one thread only).
class HandlerLoop {
public:
    HandlerLoop();
    // Stops the loop and joins its thread; the handlers still pending go with the loop.
    ~HandlerLoop();
    void Stop();
    HandlerLoop(const HandlerLoop&) = delete;
    HandlerLoop& operator=(const HandlerLoop&) = delete;

    asio::any_io_executor Executor() { return m_io.get_executor(); }
    OriginFetcher& Fetcher() { return m_fetcher; }

private:
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    // Declared after the loop, whose pending handlers hold transfers: the fetcher leaves them inert.
    OriginFetcher m_fetcher;
    std::thread m_thread;
};

// The handler threads of a server. Links read and write on the server's own thread and hand each
// channel to these in turn, so the channels of one busy link are served side by side.
class HandlerLoops {
public:
    explicit HandlerLoops(std::size_t threads);

    // The loop for a new channel.
    HandlerLoop& Next();
    // Stops every loop's thread; their pending handlers stay until the loops go.
    void Stop();

private:
    std::vector<std::unique_ptr<HandlerLoop>> m_loops;
    std::size_t m_next = 0;
};

} // namespace vxaccel
