/*
 * Turns a comma-separated list into a bit mask and one area back into its name, both through one
 * table. Parsing trims each piece and ORs in the matching row's bits, so a repeated name changes
 * nothing. Unmatched pieces are appended to the caller's string, which is not cleared first.
 */
#include "core/trace_areas.h"

#include <strings.h>

namespace platform {
namespace {

struct AreaName {
    const char* name;
    uint32_t areas;
};

constexpr AreaName kAreaNames[] = {
    {"socket", VxTraceSocket},
    {"link", VxTraceLink},
    {"mail", VxTraceMail},
    {"all", VxTraceSocket | VxTraceLink | VxTraceMail},
};

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

uint32_t ParseTraceAreas(std::string_view list, std::string& unknown) {
    uint32_t areas = 0;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view name = Trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty())
            continue;
        bool known = false;
        for (const AreaName& entry : kAreaNames) {
            // The lengths are compared first because the view has no terminating zero, and so that
            // "sock" does not pass for "socket".
            if (name.size() == std::char_traits<char>::length(entry.name) &&
                ::strncasecmp(name.data(), entry.name, name.size()) == 0) {
                areas |= entry.areas;
                known = true;
            }
        }
        if (!known)
            unknown += (unknown.empty() ? "\"" : ", \"") + std::string(name) + '"';
    }
    return areas;
}

// Needs an exact match of the bits: two areas combined give "?", all three give "all".
const char* TraceAreaName(VxTraceArea area) {
    for (const AreaName& entry : kAreaNames)
        if (entry.areas == area)
            return entry.name;
    return "?";
}

} // namespace platform
