#pragma once

#include <array>
#include <string_view>

namespace vxaccel {

// The kind of client a listener serves. Each has a listener of its own: the first command of a mail
// session does not tell POP3 from SMTP, nor either from a request line.
enum class Protocol { Http, Pop3, Smtp };

inline constexpr std::array kProtocols = {Protocol::Http, Protocol::Pop3, Protocol::Smtp};

constexpr std::string_view ProtocolName(Protocol protocol) {
    switch (protocol) {
    case Protocol::Http:
        return "HTTP";
    case Protocol::Pop3:
        return "POP3";
    case Protocol::Smtp:
        return "SMTP";
    }
    return "?";
}

} // namespace vxaccel
