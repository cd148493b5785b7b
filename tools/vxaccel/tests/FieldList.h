#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxaccel::test {

// Header fields as a test reads them off the wire, in order.
using FieldList = std::vector<std::pair<std::string, std::string>>;

// The value of the first field of that name (letter case ignored), or nothing.
inline std::optional<std::string> FindField(const FieldList& fields, std::string_view name) {
    const auto same = [name](const auto& field) {
        return std::equal(field.first.begin(), field.first.end(), name.begin(), name.end(),
                          [](char x, char y) {
                              return std::tolower(static_cast<unsigned char>(x)) ==
                                     std::tolower(static_cast<unsigned char>(y));
                          });
    };
    const auto it = std::find_if(fields.begin(), fields.end(), same);
    return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace vxaccel::test
