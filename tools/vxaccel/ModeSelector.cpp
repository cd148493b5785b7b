/*
 * Gathers a channel's first bytes in m_buffer until they settle its mode. Feed takes each piece
 * and returns nothing while a mode line is still possible; Finish settles for the default. Neither
 * is meant to be called after a choice, since m_buffer is not set up for another.
 */
#include "tools/vxaccel/ModeSelector.h"

#include <algorithm>

namespace vxaccel {

ModeSelector::ModeSelector(std::vector<std::string> keywords, std::string defaultMode)
    : m_keywords(std::move(keywords)), m_defaultMode(std::move(defaultMode)) {}

std::optional<ModeSelector::Choice> ModeSelector::Feed(std::span<const std::uint8_t> bytes) {
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    const auto newline = std::find(m_buffer.begin(), m_buffer.end(), '\n');
    std::string line(m_buffer.begin(), newline);
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    if (newline != m_buffer.end()) {
        if (!IsModeLine(line)) {
            return Default();
        }
        return Choice{std::move(line), wire::Bytes(newline + 1, m_buffer.end())};
    }
    // With the keyword "MODE", "MO" and "MODE x" wait for more, while "MODEL" can no longer match
    // and goes to the default at once.
    if (!CanStartModeLine(line) || m_buffer.size() > kMaxModeLine) {
        return Default();
    }
    return std::nullopt;
}

ModeSelector::Choice ModeSelector::Finish() {
    return Default();
}

bool ModeSelector::CanStartModeLine(std::string_view prefix) const {
    return IsModeLine(prefix) ||
           std::any_of(m_keywords.begin(), m_keywords.end(),
                       [&](const std::string& keyword) { return keyword.starts_with(prefix); });
}

bool ModeSelector::IsModeLine(std::string_view line) const {
    return std::any_of(m_keywords.begin(), m_keywords.end(), [&](const std::string& keyword) {
        return line.starts_with(keyword) && (line.size() == keyword.size() || line[keyword.size()] == ' ');
    });
}

ModeSelector::Choice ModeSelector::Default() {
    return Choice{m_defaultMode, std::move(m_buffer)};
}

} // namespace vxaccel
