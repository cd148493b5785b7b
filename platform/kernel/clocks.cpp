// Tick counts and the performance counter, from the monotonic clock.

#include <platform/kernel.h>

#include <ctime>

namespace {

// One count is 100 ns. The frequency must divide 1,000,000,000 evenly, because
// QueryPerformanceCounter divides the nanoseconds by that quotient.
constexpr LONGLONG kPerformanceFrequency = 10'000'000;

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

} // namespace

ULONGLONG GetTickCount64() {
    const timespec now = Now();
    // Part milliseconds are dropped: 5 s and 250,999,999 ns give 5250.
    return static_cast<ULONGLONG>(now.tv_sec) * 1000 + static_cast<ULONGLONG>(now.tv_nsec) / 1'000'000;
}

DWORD GetTickCount() {
    // The cast keeps the low 32 bits, so this count starts again from 0 after about 49.7 days.
    return static_cast<DWORD>(GetTickCount64());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    const timespec now = Now();
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(now.tv_sec) * kPerformanceFrequency +
                                   now.tv_nsec / (1'000'000'000 / kPerformanceFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    lpFrequency->QuadPart = kPerformanceFrequency;
    return TRUE;
}
