/*
 * Looks up header fields by scanning them in order, with letter case folded for ASCII only and so
 * independent of the locale. Find and All return pointers and views into the stored values, which
 * a later Add may invalidate.
 */
#include "tools/vxaccel/HeaderFields.h"

#include "tools/vxaccel/ConfigText.h"

#include <algorithm>

namespace vxaccel {

namespace {

constexpr std::string_view kHopByHop[] = {
    "Connection", "Keep-Alive",        "Proxy-Connection", "Proxy-Authenticate", "Proxy-Authorization", "TE",
    "Trailer",    "Transfer-Encoding", "Upgrade"};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Lowercase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

const std::string* HeaderFields::Find(std::string_view name) const {
    for (const auto& field : m_fields) {
        if (EqualsIgnoringCase(field.name, name)) {
            return &field.value;
        }
    }
    return nullptr;
}

std::vector<std::string_view> HeaderFields::All(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& field : m_fields) {
        if (EqualsIgnoringCase(field.name, name)) {
            values.push_back(field.value);
        }
    }
    return values;
}

bool HeaderFields::ListHas(std::string_view name, std::string_view token) const {
    for (std::string_view list : All(name)) {
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            if (EqualsIgnoringCase(text::Trim(list.substr(0, comma)), token)) {
                return true;
            }
            // The last item needs its own case: npos + 1 wraps to 0, so substr would return the
            // same list and the loop would not end.
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    return false;
}

// The whole field set is needed because a message can name more fields: "Connection: close,
// X-Trace" makes X-Trace hop-by-hop too.
bool IsHopByHop(const HeaderFields& fields, std::string_view name) {
    return std::any_of(std::begin(kHopByHop), std::end(kHopByHop),
                       [&](std::string_view hop) { return EqualsIgnoringCase(hop, name); }) ||
           fields.ListHas("Connection", name) || fields.ListHas("Proxy-Connection", name);
}

} // namespace vxaccel
