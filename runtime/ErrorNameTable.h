#pragma once

// A fixed table of symbolic error names, sorted by value for binary search.

#include <platform/types.h>

#include <algorithm>
#include <span>

struct ErrorNameEntry {
    DWORD dwValue;
    const char* pszName;
};

// True when every value is greater than the one before it: the table can be
// searched and names no value twice.
constexpr bool IsStrictlyAscending(std::span<const ErrorNameEntry> table) {
    return std::adjacent_find(table.begin(), table.end(),
                              [](const ErrorNameEntry& a, const ErrorNameEntry& b) {
                                  return a.dwValue >= b.dwValue;
                              }) == table.end();
}

// The name of dwValue, or nullptr when the table has none.
inline const char* FindErrorName(std::span<const ErrorNameEntry> table, DWORD dwValue) {
    const auto it = std::lower_bound(table.begin(), table.end(), dwValue,
                                     [](const ErrorNameEntry& e, DWORD v) { return e.dwValue < v; });
    return it != table.end() && it->dwValue == dwValue ? it->pszName : nullptr;
}
