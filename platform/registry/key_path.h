#pragma once

// Key and value names: case-insensitive by ASCII folding, case-preserving,
// and key paths split at backslashes.

#include <platform/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

using KeyPath = std::vector<std::string>;

// The longest key name component.
inline constexpr size_t kMaxKeyNameLength = 255;

// The name in upper case (ASCII letters only): the form names are compared
// and ordered by.
std::string FoldName(std::string_view name);

// Splits "A\B\C" (NULL or "" gives no components; one trailing backslash is
// allowed) into components. ERROR_BAD_PATHNAME for a leading backslash or an
// empty component, ERROR_INVALID_PARAMETER for a component longer than
// kMaxKeyNameLength.
DWORD SplitKeyPath(const char* path, KeyPath& parts);

} // namespace platform
