#pragma once

// The texts of the prompt script and the prompt log: one token per value, so
// that a line splits on blanks, and field values cut to their dialog's limit.

#include <platform/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A value as one token: bytes up to the blank, DEL and '%' as %XX (upper-case
// hex); the empty text as "-", and a text that is "-" as %2D.
VXAPI std::string EscapeToken(std::string_view text);
// The value of a token written as EscapeToken writes it (either hex case);
// nothing for a '%' not followed by two hex digits.
VXAPI std::optional<std::string> UnescapeToken(std::string_view token);

// Cuts text to at most limit bytes (0: no limit) without splitting a UTF-8
// character.
VXAPI void CutToLimit(std::string& text, int limit);

} // namespace platform
