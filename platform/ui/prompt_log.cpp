/*
 * Formats the outcome of a prompt as one line of key=value tokens and appends it to a file that
 * several processes may share.
 */
#include "ui/prompt_log.h"

#include "core/private_files.h"
#include "ui/prompt_text.h"
#include "windows/unique_fd.h"

#include <platform/trace.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::string PromptLogLine(DWORD processId, const VXPROMPT& shown, INT_PTR result, DWORD error) {
    // An empty user with a cancelled prompt gives, for example, "pid=12 dialog=3 user=-
    // password=empty answer=cancel".
    std::string line = "pid=" + std::to_string(processId) + " dialog=" + std::to_string(shown.nDialogId) +
                       " user=" + EscapeToken(shown.sUser) +
                       " password=" + (shown.sPassword.empty() ? "empty" : "filled") + " answer=";
    // Results other than IDOK and IDCANCEL count as failures, and only those carry the error
    // number.
    if (result == IDOK)
        line += "ok";
    else if (result == IDCANCEL)
        line += "cancel";
    else
        line += "fail error=" + std::to_string(error);
    return line;
}

void AppendPromptLog(const std::string& path, const std::string& line) {
    const UniqueFd fd(OpenPrivateFile(path, O_WRONLY | O_APPEND | O_CREAT));
    // The line end is joined on first so that a single write covers both.
    const std::string whole = line + "\n";
    // One write with O_APPEND: lines of several processes never interleave.
    if (!fd.Valid() || ::write(fd.Get(), whole.data(), whole.size()) != static_cast<ssize_t>(whole.size()))
        VxTraceError("prompt log", "%s: cannot append (%s)", path.c_str(), std::strerror(errno));
}

} // namespace platform
