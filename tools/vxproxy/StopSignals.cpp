/*
 * Turns SIGTERM and SIGINT into WM_CLOSE messages: the constructor blocks both, and a detached
 * thread collects them with sigwait.
 */
#include "tools/vxproxy/StopSignals.h"

#include "tools/vxproxy/Print.h"

#include <signal.h>

#include <thread>

namespace vxproxy {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    // New threads inherit this mask; one started earlier could still receive a signal and end the
    // process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopSignals::PostCloseTo(HWND hWnd) {
    std::thread([hWnd] {
        const sigset_t set = StopSet();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                continue;
            Log("%s: stopping", signal == SIGTERM ? "SIGTERM" : "SIGINT");
            PostMessageA(hWnd, WM_CLOSE, 0, 0);
        }
    }).detach();
}

} // namespace vxproxy
