/*
 * Gives the time limit for a blocking connect: the environment's value if it is a whole positive
 * number, otherwise the default.
 */
#include "sockets/connect_timeout.h"

#include <platform/trace.h>

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// The milliseconds a text names, or none when it names no positive 32-bit
// count.
std::optional<uint32_t> ParseConnectTimeout(std::string_view text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "500ms" stops at "m" and is refused, as are "0" and
    // anything above 4294967295.
    if (error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

} // namespace

uint32_t BlockingConnectTimeoutMs() {
    const char* text = std::getenv(kConnectTimeoutVariable);
    if (!text)
        return kDefaultConnectTimeoutMs;
    if (const auto value = ParseConnectTimeout(text))
        return *value;
    static std::once_flag warned;
    // The warning comes once per process, though the variable is read at each call.
    std::call_once(warned, [text] {
        VxTraceError("vxplatform", "%s: ignoring \"%s\" (expected a positive number of milliseconds)",
                     kConnectTimeoutVariable, text);
    });
    return kDefaultConnectTimeoutMs;
}

} // namespace platform
