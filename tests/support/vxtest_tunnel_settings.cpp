/*
 * Builds the registry text by joining three key sections, with numbers written through Dword and
 * the scrambled password through HexText.
 */
#include "tests/support/vxtest_tunnel_settings.h"

#include "runtime/ScramblePassword.h"

#include <cstdio>

namespace vxtest {

namespace {

// A REG_SZ value's bytes, the terminating NUL included, as REGEDIT4 writes
// any bytes: the scrambled password is not always printable.
std::string HexText(const std::string& text) {
    std::string hex = "hex(1):";
    char byte[4];
    // The added NUL is encoded too, so "a" becomes hex(1):61,00 and even an empty text leaves a
    // last comma to pop. Each round writes two digits, a comma and snprintf's own NUL, which fill
    // the four chars of byte exactly.
    for (const unsigned char ch : text + '\0') {
        std::snprintf(byte, sizeof byte, "%02x,", ch);
        hex += byte;
    }
    hex.pop_back();
    return hex;
}

// Eight hex digits, padded with zeros: 40 becomes dword:00000028.
std::string Dword(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

} // namespace

std::string TunnelSettings(std::uint16_t serverPort, const std::string& password,
                           std::uint32_t qualityFactor) {
    return "REGEDIT4\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\HTTPSettings]\r\n"
           "\"Server\"=\"127.0.0.1\"\r\n\"ServerPort\"=" +
           Dword(serverPort) +
           "\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\QFSettings]\r\n"
           "\"QF\"=" +
           Dword(qualityFactor) +
           "\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\RadiusAuth]\r\n"
           "\"Enabled\"=dword:00000001\r\n\"SavePasswd\"=dword:00000001\r\n\"UserID\"=\"alice\"\r\n"
           "\"UserPwd\"=" +
           HexText(ScramblePassword(password.c_str(), SCRAMBLE_DEFAULT_KEY).str()) + "\r\n\r\n";
}

} // namespace vxtest
