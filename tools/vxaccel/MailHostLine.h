#pragma once

#include "tools/vxaccel/OriginUrl.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vxaccel {

// A mail session that the server will not relay; the message says why, for the client's reply and
// the log.
struct MailRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The first line of a mail channel, which names the mail server: "HOST: h: p" (SMTP) or
// "HOST: h: p; QF = n" (POP3), without its line end. The host is a name or an IP address (an IPv6
// address as it is, "HOST: ::1: 110"), the port decimal. Throws MailRefusal for anything else: a
// control character, a host the server could not reach by that name, a bad port, another line.
OriginUrl ParseMailHostLine(std::string_view line);

} // namespace vxaccel
