/*
 * Converts registry value data between command-line text and raw bytes. ParseType turns a type
 * name or number into the code that selects a branch in ParseData, which builds the bytes, and in
 * FormatData, which turns bytes back into text. Bad numbers and hex digits are caught by small
 * helpers, and the caller sees them as an empty optional.
 */
#include "tools/vxreg/value_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vxreg {
namespace {

const struct {
    const char* name;
    DWORD type;
} kTypes[] = {
    {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
};

// A leading sign is refused because strtoull would accept "-1" and wrap it to a huge value. Base 0
// lets the prefix pick the radix, so "0x10" gives 16.
std::optional<unsigned long long> Number(std::string_view text) {
    const std::string s(text);
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return std::nullopt;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(s.c_str(), &end, 0);
    if (*end || errno == ERANGE)
        return std::nullopt;
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Hex(const std::vector<uint8_t>& data) {
    std::string text;
    char digits[3];
    for (uint8_t byte : data) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        text += digits;
    }
    return text;
}

} // namespace

std::optional<DWORD> ParseType(std::string_view name) {
    for (const auto& entry : kTypes)
        if (name == entry.name)
            return entry.type;
    const auto number = Number(name);
    if (number && *number <= 0xFFFFFFFFull)
        return static_cast<DWORD>(*number);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> ParseData(DWORD type, std::string_view text) {
    std::vector<uint8_t> data;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        data.assign(text.begin(), text.end());
        data.push_back(0);
        return data;
    case REG_MULTI_SZ:
        // The separator is a backslash and a zero digit, hence the step of 2. For a\0b the cuts
        // fall at 1 and 4, giving a, NUL, b, NUL, and the push after the loop adds the closing
        // NUL. Using <= keeps an empty item after a trailing separator.
        for (size_t at = 0; at <= text.size();) {
            const size_t cut = std::min(text.find("\\0", at), text.size());
            data.insert(data.end(), text.begin() + static_cast<ptrdiff_t>(at),
                        text.begin() + static_cast<ptrdiff_t>(cut));
            data.push_back(0);
            at = cut + 2;
        }
        data.push_back(0);
        return data;
    case REG_DWORD: {
        const auto number = Number(text);
        if (!number || *number > 0xFFFFFFFFull)
            return std::nullopt;
        // Lowest byte first: 298 is stored as 2a 01 00 00.
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(*number >> (8 * i)));
        return data;
    }
    default:
        if (text.size() % 2)
            return std::nullopt;
        for (size_t i = 0; i < text.size(); i += 2) {
            const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            data.push_back(static_cast<uint8_t>(high << 4 | low));
        }
        return data;
    }
}

std::string FormatData(DWORD type, const std::vector<uint8_t>& data) {
    const auto asText = [&](size_t trim) {
        return std::string(data.begin(), data.end() - static_cast<ptrdiff_t>(trim));
    };
    // Text without its final NUL falls through to hex.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == 0)
        return asText(1);
    if (type == REG_MULTI_SZ && data.size() >= 2 && data[data.size() - 1] == 0 &&
        data[data.size() - 2] == 0) {
        std::string text;
        for (char c : asText(2))
            text += c ? std::string(1, c) : "\\0";
        return text;
    }
    // The top byte is widened before its shift, since 0x80 or more shifted by 24 does not fit an
    // int.
    if (type == REG_DWORD && data.size() == 4)
        return std::to_string(data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24);
    return Hex(data);
}

} // namespace vxreg
