/*
 * Answers message boxes and file dialogs from a script file, one line for each dialog. TakeAnswer
 * takes the next line and splits it into a kind and a value, then the two Scripted functions check
 * these against the dialog that asked. The line is consumed before that check, so a refused one is
 * not offered to the next dialog. A script that has run out counts as Escape or cancel, while a
 * bad line is an error.
 */
#include "ui/dialog_script.h"

#include "ui/dialog_answers.h"
#include "ui/prompt_script.h"
#include "ui/prompt_text.h"

#include <platform/trace.h>

#include <algorithm>

namespace platform {

namespace {

constexpr char kSource[] = "dialog script";

// The next answer's two words ("box" "yes", "file" "<path>", "nofile" ""),
// false with the last error set for a script that cannot be read or a line
// of more words; nothing when no answer is left.
bool TakeAnswer(const std::string& path, std::optional<std::pair<std::string, std::string>>& answer) {
    std::optional<std::string> line;
    if (!TakeScriptLine(path, line)) {
        // Saved around the trace call, which may change the last error that the caller is to see.
        const DWORD error = GetLastError();
        VxTraceError(kSource, "%s: cannot take an answer (error %u)", path.c_str(), error);
        SetLastError(error);
        return false;
    }
    // Success with answer left empty is how callers tell a used-up script from a broken one.
    if (!line) {
        VxTraceError(kSource, "%s: no answer left", path.c_str());
        return true;
    }
    // The third slot exists only to notice a surplus word; the scan stops once it is filled.
    std::string words[3];
    size_t count = 0;
    for (size_t i = 0; i < line->size() && count < 3;) {
        const size_t start = line->find_first_not_of(" \t", i);
        if (start == std::string::npos)
            break;
        // The last word has no blank after it, so npos is brought down to the line's length.
        const size_t end = std::min(line->find_first_of(" \t", start), line->size());
        words[count++] = line->substr(start, end - start);
        i = end;
    }
    // A blank line gives a count of 0 and is refused as well, not skipped. One word is accepted
    // and leaves the second empty, as "nofile" needs.
    if (count == 3 || count == 0) {
        VxTraceError(kSource, "%s: a line of more than two words", path.c_str());
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    answer.emplace(words[0], words[1]);
    return true;
}

// The error is set after the trace so that tracing cannot replace it. The false result becomes 0,
// the failure value, where ScriptedMessageBox returns it.
bool Refuse(const std::string& path, const char* why) {
    VxTraceError(kSource, "%s: %s", path.c_str(), why);
    SetLastError(ERROR_INVALID_DATA);
    return false;
}

} // namespace

int ScriptedMessageBox(const std::string& path, const VXMESSAGEBOX& box) {
    std::optional<std::pair<std::string, std::string>> answer;
    if (!TakeAnswer(path, answer))
        return 0;
    if (!answer)
        return VxEscapeAnswer(box.uType);
    if (answer->first != "box")
        return Refuse(path, "a message box asked, but the line answers something else");
    const std::optional<int> button = AnswerFromName(answer->second);
    const std::optional<std::vector<int>> buttons = BoxButtons(box.uType);
    // A known word is not enough: "yes" is refused for an OK/Cancel box, so the program never gets
    // an answer its box could not give.
    if (!button || !buttons || std::find(buttons->begin(), buttons->end(), *button) == buttons->end())
        return Refuse(path, "the answer is no button of the box");
    return *button;
}

int ScriptedChooseFile(const std::string& path, VXFILEDIALOG& dialog) {
    std::optional<std::pair<std::string, std::string>> answer;
    if (!TakeAnswer(path, answer))
        return -1;
    if (!answer || (answer->first == "nofile" && answer->second.empty()))
        return 0;
    // "file" without a path, "nofile" followed by a word, and a "box" line all end up in the
    // refusal below.
    std::optional<std::string> file = answer->first == "file" ? UnescapeToken(answer->second) : std::nullopt;
    if (!file || file->empty()) {
        Refuse(path, "a file dialog asked, but the line is no file answer");
        return -1;
    }
    dialog.sFile = std::move(*file);
    return 1;
}

} // namespace platform
