#pragma once

// vxproxy's two outputs: lines on stdout that scripts and tests read
// (listeners, notices, its end), each flushed at once since stdout is
// usually a pipe; and, with --log, diagnostics on stderr.

#include <string_view>

namespace vxproxy {

void PrintLine(std::string_view line);

// Whether Log writes; set once from the options, before any thread starts.
void EnableLog();
// A diagnostic line "vxproxy: <text>" on stderr when the log is on (printf format).
void Log(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace vxproxy
