#pragma once

// A mail processor driven as the proxy connections drive it: the owner's HOST
// line, then client commands and server replies interleaved as the fuzzer's
// input says, with mail and message sinks that forward, answer, refuse or
// transform. Every session runs twice, once written in small pieces and once
// in blocks that join the adjacent steps of each side, and must come out the
// same both ways: what reaches the channel and the client, what the sinks are
// asked, and how the session ends.

#include "interfaces/IVPMailStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace vxmail::fuzz {

struct Vocabulary {
    std::string_view hostLine;
    // Whole protocol units the input can name by index, so that the fuzzer
    // reaches the state machine without having to find its verbs first.
    std::span<const std::string_view> commands;
    std::span<const std::string_view> replies;
};

// Aborts when the session breaks a rule; returns 0 for libFuzzer.
int RunSessionTwice(const std::function<IVP_MailStream*()>& makeProcessor, const Vocabulary& words,
                    const uint8_t* data, size_t size);

} // namespace vxmail::fuzz
