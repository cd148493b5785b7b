#pragma once

#include <platform/kernel.h>

#include <functional>
#include <memory>

namespace kerneltest {

// Runs body on a new platform thread; returns its handle (the caller closes
// it). flags as for CreateThread; id receives the thread id when given.
inline HANDLE StartThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* id = nullptr) {
    auto owned = std::make_unique<std::function<DWORD()>>(std::move(body));
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> run(static_cast<std::function<DWORD()>*>(parameter));
            return (*run)();
        },
        owned.get(), flags, id);
    if (thread)
        owned.release();
    return thread;
}

// The exit code of a thread, 0xDEAD when it cannot be read.
inline DWORD ExitCodeOf(HANDLE thread) {
    DWORD code = 0xDEAD;
    GetExitCodeThread(thread, &code);
    return code;
}

// Bounds for waits that must end: generous, for loaded machines.
inline constexpr DWORD kLongWait = 20000;

} // namespace kerneltest
