#pragma once

// The file dialog's filter list in and out of its block form: pairs of
// NUL-ended texts (a name, then patterns separated by ';'), ended by an
// empty text.

#include <platform/types.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

// The pairs of the list; a name without its patterns ends the list.
VXAPI std::vector<std::pair<std::string, std::string>> ParseFilterList(LPCSTR list);

} // namespace platform
