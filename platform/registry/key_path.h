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

// How deep keys may nest, counted as the registry counts them: from the root
// of its whole namespace, in which every hive's root has a level of its own
// (see Hive::kMachineLevel).
inline constexpr size_t kMaxKeyDepth = 512;

// The name in upper case (ASCII letters only): the form names are compared
// and ordered by.
std::string FoldName(std::string_view name);

// Splits "A\B\C" (NULL or "" gives no components; one trailing backslash is
// allowed) into components. ERROR_BAD_PATHNAME for a leading backslash or an
// empty component, ERROR_INVALID_PARAMETER for a component longer than
// kMaxKeyNameLength.
DWORD SplitKeyPath(const char* path, KeyPath& parts);

// Where the first control character (below 0x20) lies in a name, or npos.
// REGEDIT4 text cannot carry them in key or value names.
size_t FindControlCharacter(std::string_view name);

} // namespace platform
