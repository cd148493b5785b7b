/*
 * Matches request paths to configured faults and fills a fault line by line, so one fault can
 * combine several kinds and a repeated kind replaces the earlier value.
 */
#include "tools/vxaccel/HttpFault.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"

namespace vxaccel {

namespace {

constexpr std::uint64_t kMaxFaultBytes = std::uint64_t{1} << 40;

} // namespace

bool HttpFault::Matches(std::string_view requestPath) const {
    if (path.ends_with('*')) {
        return requestPath.starts_with(std::string_view(path).substr(0, path.size() - 1));
    }
    return requestPath == path;
}

void ParseHttpFaultLine(std::string_view line, HttpFault& fault) {
    const auto [name, rest] = text::SplitWord(line);
    if (name == "drop" || name == "stall") {
        // ParseUnsigned would refuse an empty text as well; this message names the keyword.
        if (rest.empty()) {
            throw ConfigError(std::string(name) + " needs a number");
        }
        (name == "drop" ? fault.dropAfter : fault.stallAfter) = text::ParseUnsigned(rest, kMaxFaultBytes);
    } else if (name == "late") {
        if (rest.empty()) {
            throw ConfigError("late needs a text");
        }
        fault.late = text::Unescape(rest);
    } else {
        throw ConfigError("unknown fault " + text::Quote(name) + " (drop, stall or late)");
    }
}

} // namespace vxaccel
