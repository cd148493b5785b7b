#pragma once

// Small ASCII text helpers for protocol and header texts.

#include <string>
#include <string_view>

namespace vxmail {

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
std::string_view Trim(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// The line without its trailing "\r\n" or "\n".
std::string_view WithoutLineBreak(std::string_view line);
// The trailing "\r\n" or "\n" of the text, or empty.
std::string_view LineBreakOf(std::string_view text);

} // namespace vxmail
