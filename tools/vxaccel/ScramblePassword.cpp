/*
 * XORs a text with a repeating key, and compares a scrambled password with a plain one by turning
 * the received one back first.
 */
#include "tools/vxaccel/ScramblePassword.h"

namespace vxaccel {

std::string ScramblePassword(std::string_view text, std::string_view key) {
    std::string out(text);
    if (key.empty()) {
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char k = key[i % key.size()];
        // With the key byte 'a' (0x61), 'b' (0x62) becomes 0x03, while 'a' stays 'a'.
        if (out[i] != k) {
            out[i] = static_cast<char>(out[i] ^ k);
        }
    }
    return out;
}

bool PasswordMatches(std::string_view sent, std::string_view expected, std::string_view key) {
    const std::string plain = ScramblePassword(sent, key);
    if (plain.size() != expected.size()) {
        return false;
    }
    // Differences are gathered over the whole length instead of returning at the first; only a
    // wrong length returns early.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        diff |= static_cast<unsigned char>(plain[i] ^ expected[i]);
    }
    return diff == 0;
}

} // namespace vxaccel
