/*
 * Checks the opening line of a mail session and reduces it to a host and port, which
 * ParseAuthority turns into the origin. Each refusal leaves as a MailRefusal.
 */
#include "tools/vxaccel/MailHostLine.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HttpError.h"

#include <algorithm>

namespace vxaccel {

namespace {

constexpr std::string_view kCommand = "HOST:";

bool IsControl(char c) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20 without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

OriginUrl ParseMailHostLine(std::string_view line) {
    if (std::any_of(line.begin(), line.end(), IsControl)) {
        throw MailRefusal("a control character in the HOST line");
    }
    if (!line.starts_with(kCommand)) {
        throw MailRefusal("the first line is not a HOST line");
    }
    // Options after the first ';' ("QF = 100") say nothing about where the session goes.
    std::string_view place = line.substr(kCommand.size());
    place = text::Trim(place.substr(0, place.find(';')));
    // The last colon is the one before the port, so "::1: 110" splits into "::1" and "110".
    const std::size_t colon = place.rfind(':');
    if (colon == std::string_view::npos) {
        throw MailRefusal("no port in the HOST line");
    }
    const std::string_view host = text::Trim(place.substr(0, colon));
    const std::string_view port = text::Trim(place.substr(colon + 1));
    if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos ||
        port.size() > 5) {
        throw MailRefusal("a bad host or port in the HOST line");
    }
    // A colon left in the host marks IPv6, which needs brackets in an authority: "::1" and "110"
    // become "[::1]:110".
    const bool ipv6 = host.find(':') != std::string_view::npos;
    try {
        return ParseAuthority((ipv6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" +
                              std::string(port));
    } catch (const HttpError& error) {
        // Converted so that callers meet one exception type for a bad line.
        throw MailRefusal(std::string("the HOST line: ") + error.what());
    }
}

} // namespace vxaccel
