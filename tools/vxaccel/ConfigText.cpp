/*
 * Cuts configuration lines into words, turns the words into numbers, codes, flags and byte
 * strings, and writes values back as printable text for messages. Both number readers go through
 * ParseDigits, which demands that the whole text is the number. Trim and SplitWord return views
 * into the caller's text, so that text must outlive them. Quote and Unescape are a pair: an escape
 * that Quote writes must be one that Unescape reads.
 */
#include "tools/vxaccel/ConfigText.h"

#include "tools/vxaccel/ConfigError.h"

#include <charconv>

namespace vxaccel::text {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsPrintable(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7f;
}

// Two digits are written even for small bytes, so byte 0x0d gives \x0d; Unescape takes exactly
// two, and a digit that follows in the text is not drawn into the escape.
void AppendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
}

std::uint64_t ParseDigits(std::string_view s, int base, std::uint64_t max) {
    std::uint64_t value = 0;
    // from_chars stops at the first character that is no digit and takes no sign for an unsigned
    // type, so comparing its end with the end of the text refuses "12a" and "-5"; a value past 64
    // bits comes back as an error code.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value > max) {
        throw ConfigError("bad number " + Quote(s));
    }
    return value;
}

} // namespace

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::pair<std::string_view, std::string_view> SplitWord(std::string_view s) {
    s = Trim(s);
    std::size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) {
        ++end;
    }
    return {s.substr(0, end), Trim(s.substr(end))};
}

std::uint64_t ParseUnsigned(std::string_view s, std::uint64_t max) {
    return ParseDigits(s, 10, max);
}

std::int32_t ParseCode(std::string_view s) {
    if (s.starts_with("0x") || s.starts_with("0X")) {
        // The cast keeps the bit pattern: 0x86000009 is 2248146953 unsigned and comes out as
        // -2046820343.
        return static_cast<std::int32_t>(ParseDigits(s.substr(2), 16, UINT32_MAX));
    }
    const bool negative = s.starts_with('-');
    // The negative side reaches one further, so -2147483648 is accepted and 2147483648 is not; the
    // sign is applied in 64 bits because that magnitude has no positive int32_t.
    const std::uint64_t magnitude =
        ParseDigits(negative ? s.substr(1) : s, 10, negative ? 0x80000000u : INT32_MAX);
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

bool ParseBool(std::string_view s) {
    if (s == "yes" || s == "on" || s == "true" || s == "1") {
        return true;
    }
    if (s == "no" || s == "off" || s == "false" || s == "0") {
        return false;
    }
    throw ConfigError("expected yes or no, not " + Quote(s));
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) {
            throw ConfigError("backslash at the end of " + Quote(s));
        }
        switch (s[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x':
            // i stands on the x, so both digits exist only when i + 2 is still inside the text.
            if (i + 2 >= s.size()) {
                throw ConfigError("short \\x escape in " + Quote(s));
            }
            out += static_cast<char>(ParseDigits(s.substr(i + 1, 2), 16, 0xFF));
            i += 2;
            break;
        default:
            throw ConfigError("unknown escape \\" + std::string(1, s[i]) + " in " + Quote(s));
        }
    }
    return out;
}

std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // A double quote goes out as \x22, because Unescape knows no escape for it.
            if (!IsPrintable(byte) || c == '"') {
                AppendHexEscape(out, byte);
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string EscapeUnprintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        if (IsPrintable(static_cast<unsigned char>(c))) {
            out += c;
        } else {
            AppendHexEscape(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

} // namespace vxaccel::text
