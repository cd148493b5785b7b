/*
 * Converts values to and from single tokens without blanks, and trims field values to a byte limit
 * on a UTF-8 character boundary.
 */
#include "ui/prompt_text.h"

namespace platform {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string EscapeToken(std::string_view text) {
    if (text.empty())
        return "-";
    // Escaped because a bare "-" already stands for the empty text.
    if (text == "-")
        return "%2D";
    static const char kHex[] = "0123456789ABCDEF";
    std::string token;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, so UTF-8 bytes from 0x80 up pass through unchanged; a blank
        // becomes "%20".
        if (byte <= 0x20 || byte == 0x7F || c == '%') {
            token += '%';
            token += kHex[byte >> 4];
            token += kHex[byte & 0xF];
        } else {
            token += c;
        }
    }
    return token;
}

std::optional<std::string> UnescapeToken(std::string_view token) {
    if (token == "-")
        return std::string();
    std::string text;
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            text += token[i];
            continue;
        }
        // A '%' too near the end yields -1 for the missing digit and is refused like a bad one.
        const int high = i + 1 < token.size() ? HexValue(token[i + 1]) : -1;
        const int low = i + 2 < token.size() ? HexValue(token[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        text += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return text;
}

void CutToLimit(std::string& text, int limit) {
    if (limit <= 0 || text.size() <= static_cast<size_t>(limit))
        return;
    // text[end] exists because text is longer than limit. For "aé" (61 C3 A9) and limit 2, text[2]
    // is the continuation byte A9, so end drops to 1 and "a" remains.
    size_t end = static_cast<size_t>(limit);
    // Back to the first byte of the character that the limit splits.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

} // namespace platform
