#pragma once

#include "tools/vxaccel/Wire.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vxaccel {

// Picks a channel's mode from its first bytes. A first line (ending in LF or CR LF) that starts with
// one of the keywords, alone or followed by a blank, is the mode line and is taken off the data.
// Otherwise the default mode gets every byte; that is decided as soon as the bytes so far cannot
// begin a mode line, so a client that never sends a line end is not kept waiting.
class ModeSelector {
public:
    static constexpr std::size_t kMaxModeLine = 4096;

    struct Choice {
        std::string mode;
        wire::Bytes rest; // the data after the mode line
    };

    ModeSelector(std::vector<std::string> keywords, std::string defaultMode);

    // A choice once the bytes so far decide it.
    std::optional<Choice> Feed(std::span<const std::uint8_t> bytes);
    // The client closed before a decision.
    Choice Finish();

private:
    bool CanStartModeLine(std::string_view prefix) const;
    bool IsModeLine(std::string_view line) const;
    Choice Default();

    std::vector<std::string> m_keywords;
    std::string m_defaultMode;
    wire::Bytes m_buffer;
};

} // namespace vxaccel
