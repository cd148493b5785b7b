#pragma once

// The scripted prompt provider: answers read from the file that
// VX_PROMPT_SCRIPT names, one per line, so that tests can script real
// processes. The lines are consumed in order by every process and thread that
// prompts: each prompt cuts its answer from the file under an exclusive lock
// of the file. The format is in platform/ui/README.md.

#include <platform/ui.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ScriptAnswer {
    enum class Kind { Ok, Cancel, Hang, Fail };
    Kind kind = Kind::Cancel;
    // Ok: the values entered; a value not given keeps what the dialog showed.
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> domain;
    std::optional<bool> save;
    // Fail: the last error of the failed prompt.
    DWORD error = 0;
};

// One answer line; nothing, with why in reason, for a line that is no answer.
VXAPI std::optional<ScriptAnswer> ParseScriptAnswer(std::string_view line, std::string& reason);

// Cuts the first answer (and the blank and comment lines before it) from the
// script. True with the line, or with nothing when no answer is left; false
// with the last error set when the script cannot be read or written.
VXAPI bool TakeScriptLine(const std::string& path, std::optional<std::string>& line);

// Answers the prompt from the script at path: IDOK, IDCANCEL (also when no
// answer is left, with a line on stderr), or -1 with the last error set for
// a script that cannot be read, a line that is no answer (ERROR_INVALID_DATA)
// and a "fail" answer.
INT_PTR ScriptedPrompt(const std::string& path, VXPROMPT& prompt, HANDLE hCancel);

} // namespace platform
