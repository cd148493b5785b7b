#pragma once

// The prompt log that VX_PROMPT_LOG names: one line per prompt, so that tests
// can count the prompts of several processes. The password is never written,
// only whether one was filled in.

#include <platform/ui.h>

#include <string>

namespace platform {

// The log line of a prompt (without its line end): what the dialog showed
// and how it ended (its result, and the last error of a failure).
std::string PromptLogLine(DWORD processId, const VXPROMPT& shown, INT_PTR result, DWORD error);

// Appends the line to the log at path (created 0600; a symbolic link or a
// file of another user is refused); a failure is reported on stderr.
void AppendPromptLog(const std::string& path, const std::string& line);

} // namespace platform
