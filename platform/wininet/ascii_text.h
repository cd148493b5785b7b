#pragma once

// The small text rules of HTTP's fields, cookies and types: blanks are space
// and tab, and letter case folds in ASCII only.

#include <string>
#include <string_view>

namespace platform {

std::string_view TrimBlanks(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace platform
