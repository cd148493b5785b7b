#pragma once

// Value data as command-line text: what `vxreg set` reads and `vxreg query`
// prints.
//   REG_SZ, REG_EXPAND_SZ  the text (stored with its NUL)
//   REG_MULTI_SZ           items separated by the two characters \0
//   REG_DWORD              a number, decimal or 0x-prefixed hex
//   REG_BINARY, REG_NONE   hex digits, two per byte ("0a1bff")

#include <platform/registry.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxreg {

// REG_SZ and the other type names (also by number, e.g. "11"); nothing for
// an unknown name.
std::optional<DWORD> ParseType(std::string_view name);

// The bytes to store; nothing when the text does not fit the type.
std::optional<std::vector<uint8_t>> ParseData(DWORD type, std::string_view text);

// The data as text; types and sizes without a text form print as hex.
std::string FormatData(DWORD type, const std::vector<uint8_t>& data);

} // namespace vxreg
