#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

// One step of a channel script (the format is in docs/vxaccel.md).
struct ScriptStep {
    enum class Op {
        Send,        // send TEXT: data packets
        Fill,        // fill COUNT: COUNT pattern bytes as data packets
        Expect,      // expect COUNT: wait for COUNT more bytes from the client
        WaitClose,   // wait_close: wait for the client's close
        Sleep,       // sleep MS
        Close,       // close [TEXT]: the server's close, with TEXT as its body
        Late,        // late TEXT: after the client's close, a data packet and a close all the same
        Message,     // message CODE [TEXT]: a server message on the link, which then ends
        Drop,        // drop COUNT: begin a full data packet, write COUNT body bytes, end the link
        StopReading, // stop_reading: the link reads nothing more
        Trickle,     // trickle [MS]: the link writes one byte at a time, MS apart
        Malformed,   // malformed SIZE: a header on this channel whose total size is SIZE
    };

    Op op = Op::Send;
    std::uint64_t number = 0; // count, milliseconds or size
    std::int32_t code = 0;
    std::string text;
};

using Script = std::vector<ScriptStep>;

// Throw ConfigError naming the bad step.
ScriptStep ParseScriptStep(std::string_view line);
// Steps separated by ';' (a ';' inside a text is written \x3b).
Script ParseInlineScript(std::string_view steps);

// `count` bytes of a fill step from byte `from` on: byte i is i modulo 251, so a lost or repeated
// block shows.
std::string FillPattern(std::uint64_t count, std::uint64_t from = 0);

} // namespace vxaccel
