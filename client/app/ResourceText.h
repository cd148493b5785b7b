#pragma once

// The program's texts from its string table, in the thread's language, and
// the "%s" fields of a text filled in order (a text never passes through
// printf, so a translation cannot break a call).

#include <platform/types.h>

#include <initializer_list>
#include <string>
#include <string_view>

// String nID of the program's resources; empty when it has none.
std::string LoadText(UINT nID);

// text with each "%s" replaced by the next argument (an empty text when
// the arguments run out) and "%%" by "%".
std::string FormatText(std::string_view text, std::initializer_list<std::string_view> args);

// LoadText(nID), formatted.
std::string FormatString(UINT nID, std::initializer_list<std::string_view> args);
