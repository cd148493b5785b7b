#pragma once

// The scripted dialog provider: answers for message boxes and file dialogs
// read from the file that VX_DIALOG_SCRIPT names, one per line, consumed in
// order by every process and thread as the prompt script's are (the file's
// lock, the answer cut from its front). Lines:
//
//   box <answer>      a message box: ok, cancel, abort, retry, ignore, yes, no
//   file <path>       a file dialog chooses the path (a value as the prompt
//                     script writes it: %XX for blanks and '%')
//   nofile            a file dialog is cancelled

#include <platform/ui.h>

#include <string>

namespace platform {

// The button the script chose: 0 with ERROR_INVALID_DATA for a line that is
// no box answer or names a button the box has not, or with the script's
// error; the box's Escape answer when no answer is left.
int ScriptedMessageBox(const std::string& path, const VXMESSAGEBOX& box);

// 1 with dialog.sFile set, 0 for "nofile" or no answer left, -1 with the last
// error set as for a box.
int ScriptedChooseFile(const std::string& path, VXFILEDIALOG& dialog);

} // namespace platform
