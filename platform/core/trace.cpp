#include <platform/trace.h>

#include "core/private_files.h"
#include "core/trace_areas.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

constinit std::atomic<uint32_t> g_traceAreas{~0u};

namespace {

constexpr const char* kAreasVariable = "VX_TRACE";
constexpr const char* kFileVariable = "VX_TRACE_FILE";
// The longest text of a line, so that a line (well under PIPE_BUF) reaches a
// pipe or an O_APPEND file in one piece even from several processes.
constexpr size_t kMaxText = 1000;
constexpr int kStderr = 2;

void WriteAll(int fd, const std::string& line) {
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere else to report it
        written += static_cast<size_t>(n);
    }
}

// Where the lines go. The lock makes each line whole among the threads.
struct TraceOutput {
    std::mutex mutex;
    int fd = kStderr; // the trace file, or stderr
    std::once_flag configured;
};

TraceOutput& Output() {
    // Never destroyed: static destructors of other objects may still trace.
    static TraceOutput* const output = new TraceOutput;
    return *output;
}

// With the output's lock held.
void Apply(TraceOutput& output, const char* areas, const char* file) {
    std::string problems;
    const uint32_t bits = ParseTraceAreas(areas ? areas : "", problems);
    if (!problems.empty())
        WriteAll(kStderr, "trace: unknown area " + problems + " ignored (areas: socket, link, mail, all)\n");
    if (output.fd != kStderr)
        ::close(output.fd);
    output.fd = kStderr;
    if (bits && file && *file) {
        const int fd = OpenPrivateFile(file, O_WRONLY | O_CREAT | O_APPEND);
        if (fd >= 0)
            output.fd = fd;
        else
            WriteAll(kStderr, std::string("trace: cannot write \"") + file + "\" (" + std::strerror(errno) +
                                  "); tracing to stderr\n");
    }
    g_traceAreas.store(bits, std::memory_order_relaxed);
}

TraceOutput& ConfiguredOutput() {
    TraceOutput& output = Output();
    std::call_once(output.configured, [&output] {
        std::lock_guard lock(output.mutex);
        Apply(output, std::getenv(kAreasVariable), std::getenv(kFileVariable));
    });
    return output;
}

// The text as it goes into a line: control characters as \xNN, cut with
// "..." at kMaxText bytes.
std::string LineText(const char* format, va_list args) {
    char text[kMaxText + 1];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    const size_t formatted = length > 0 ? std::min(static_cast<size_t>(length), kMaxText) : 0;
    std::string out;
    size_t i = 0;
    for (; i < formatted && out.size() < kMaxText; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < static_cast<size_t>(std::max(length, 0)))
        out += "...";
    return out;
}

// "<seconds>.<microseconds> <pid> <tid> <area> <text>\n"
std::string TraceLine(const char* area, const std::string& text) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "%lld.%06ld %d %d %s ", static_cast<long long>(now.tv_sec),
                  now.tv_nsec / 1000, static_cast<int>(::getpid()), static_cast<int>(::gettid()), area);
    return prefix + text + '\n';
}

} // namespace
} // namespace platform

using platform::ConfiguredOutput;

void VxTraceWrite(VxTraceArea area, const char* pszFormat, ...) {
    auto& output = ConfiguredOutput();
    // The first trace point of a process arrives here whatever its area.
    if (!VxTraceOn(area))
        return;
    va_list args;
    va_start(args, pszFormat);
    const std::string line =
        platform::TraceLine(platform::TraceAreaName(area), platform::LineText(pszFormat, args));
    va_end(args);
    std::lock_guard lock(output.mutex);
    platform::WriteAll(output.fd, line);
}

void VxTraceSetup(const char* pszAreas, const char* pszFile) {
    auto& output = ConfiguredOutput();
    std::lock_guard lock(output.mutex);
    platform::Apply(output, pszAreas, pszFile);
}

void VxTraceError(const char* pszSource, const char* pszFormat, ...) {
    auto& output = ConfiguredOutput();
    va_list args;
    va_start(args, pszFormat);
    const std::string text = std::string(pszSource) + ": " + platform::LineText(pszFormat, args);
    va_end(args);
    const bool traceOn = platform::g_traceAreas.load(std::memory_order_relaxed) != 0;
    std::lock_guard lock(output.mutex);
    if (traceOn)
        platform::WriteAll(output.fd, platform::TraceLine("error", text));
    if (!traceOn || output.fd != platform::kStderr)
        platform::WriteAll(platform::kStderr, text + '\n');
}
