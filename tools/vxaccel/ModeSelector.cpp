#include "tools/vxaccel/ModeSelector.h"

#include <algorithm>

namespace vxaccel {

ModeSelector::ModeSelector(std::vector<std::string> keywords, std::string defaultMode)
    : keywords_(std::move(keywords)), defaultMode_(std::move(defaultMode)) {}

std::optional<ModeSelector::Choice> ModeSelector::Feed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    const auto newline = std::find(buffer_.begin(), buffer_.end(), '\n');
    std::string line(buffer_.begin(), newline);
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    if (newline != buffer_.end()) {
        if (!IsModeLine(line)) {
            return Default();
        }
        return Choice{std::move(line), wire::Bytes(newline + 1, buffer_.end())};
    }
    if (!CanStartModeLine(line) || buffer_.size() > kMaxModeLine) {
        return Default();
    }
    return std::nullopt;
}

ModeSelector::Choice ModeSelector::Finish() {
    return Default();
}

bool ModeSelector::CanStartModeLine(std::string_view prefix) const {
    return IsModeLine(prefix) ||
           std::any_of(keywords_.begin(), keywords_.end(),
                       [&](const std::string& keyword) { return keyword.starts_with(prefix); });
}

bool ModeSelector::IsModeLine(std::string_view line) const {
    return std::any_of(keywords_.begin(), keywords_.end(), [&](const std::string& keyword) {
        return line.starts_with(keyword) && (line.size() == keyword.size() || line[keyword.size()] == ' ');
    });
}

ModeSelector::Choice ModeSelector::Default() {
    return Choice{defaultMode_, std::move(buffer_)};
}

} // namespace vxaccel
