#pragma once

// What message boxes offer and how their answers are written: the buttons of
// each button set, the Escape answer, and the names of the answers in the
// dialog script and log ("ok", "cancel", "abort", "retry", "ignore", "yes",
// "no").

#include <platform/ui.h>

#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The buttons of the box's button set in their order on screen, or nothing
// for an unknown set.
VXAPI std::optional<std::vector<int>> BoxButtons(UINT uType);

// The button that MB_DEFBUTTONn names (the first when n is past the last).
VXAPI int DefaultButton(UINT uType, const std::vector<int>& buttons);

VXAPI std::string_view AnswerName(int answer);
VXAPI std::optional<int> AnswerFromName(std::string_view name);

} // namespace platform
