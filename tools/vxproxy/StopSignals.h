#pragma once

// SIGTERM and SIGINT as a request to stop: a thread of their own waits for
// them and posts WM_CLOSE to the host's window, whose thread then stops the
// proxy the way the client program does at its end. No signal handler runs,
// so nothing that is unsafe in one is ever called from one.

#include <platform/windows.h>

namespace vxproxy {

class StopSignals {
public:
    // Blocks both signals in the calling thread and in every thread it
    // starts afterwards: make it before anything starts a thread.
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // From now on each of the signals posts WM_CLOSE to hWnd (and logs it).
    // The waiting thread lives until the process ends.
    void PostCloseTo(HWND hWnd);
};

} // namespace vxproxy
