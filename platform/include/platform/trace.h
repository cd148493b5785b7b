#pragma once

// Diagnostic lines: the debug trace of chosen areas, so that link and socket
// problems are not diagnosed blind, and the error lines that programs write
// for the people who run them. Both go out whole, one write per line, through
// one lock, so lines of several threads never interleave.
//
// The trace is off unless the environment variable VX_TRACE names areas
// ("socket", "link", a comma-separated list, or "all"). It goes to stderr, or
// to the file VX_TRACE_FILE names (appended to; created 0600; a symbolic link
// or a file of another user is refused). Each line reads
//   <monotonic seconds>.<microseconds> <pid> <tid> <area> <text>
// A trace point that is off costs one relaxed atomic load: its arguments are
// not even evaluated. Trace texts never hold passwords or message bodies.

#include <platform/types.h>

#include <atomic>
#include <cstdint>

enum VxTraceArea : uint32_t {
    // Socket calls: connect (outcome and time), accept, send and recv (sizes,
    // errors), event selections, the network events recorded, shutdown, close.
    VxTraceSocket = 1u << 0,
    // The server link: set-up and login steps and results, packet headers out
    // and in, waits for room in the send queue, channels opened and closed,
    // the link's end and why.
    VxTraceLink = 1u << 1,
    // Mail sessions through the local proxy: each client command by its code
    // (never its text, which may hold credentials), the engine chosen for
    // each part sent, the commands answered locally.
    VxTraceMail = 1u << 2,
};

namespace platform {
// The areas that are on. Every bit is set until the settings are read, so the
// first trace point of a process reads them.
VXAPI extern std::atomic<uint32_t> g_traceAreas;
} // namespace platform

inline bool VxTraceOn(VxTraceArea area) {
    return (platform::g_traceAreas.load(std::memory_order_relaxed) & area) != 0;
}

// Writes one trace line of the area when it is on (printf format, no line end).
// Control characters in the text are written as \xNN; a text longer than
// 1000 bytes is cut and ends with "...".
VXAPI void VxTraceWrite(VxTraceArea area, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

#define VX_TRACE(area, ...)                                                                                  \
    do {                                                                                                     \
        if (VxTraceOn(area))                                                                                 \
            VxTraceWrite(area, __VA_ARGS__);                                                                 \
    } while (0)

// Sets the trace in place of the environment's settings: the areas as VX_TRACE
// lists them (null or empty: none) and the file (null: stderr). Unknown area
// names and a file that cannot be opened are reported on stderr; the trace
// then goes to stderr. For programs that choose their trace themselves, and
// for tests.
VXAPI void VxTraceSetup(const char* pszAreas, const char* pszFile);

// An error line for the people who run the program: "<source>: <text>" on
// stderr. While the trace is on it also takes its place in the trace, as a
// line of area "error" (in place of the plain line when the trace goes to
// stderr).
VXAPI void VxTraceError(const char* pszSource, const char* pszFormat, ...)
    __attribute__((format(printf, 2, 3)));
