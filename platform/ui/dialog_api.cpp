// MessageBoxA and GetOpenFileNameA, and the provider they ask: the one
// installed in the process, else the dialog script, else nobody.
#include "ui/dialog_answers.h"
#include "ui/dialog_script.h"
#include "ui/file_filters.h"
#include "ui/prompt_cancel.h"
#include "ui/prompt_log.h"
#include "ui/prompt_text.h"
#include "ui/provider_slot.h"

#include "kernel/thread_end.h"

#include <platform/kernel.h>
#include <platform/ui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

ProviderSlot<IVxDialogProvider> g_provider;
// Kept per thread, so one thread's dialog does not overwrite the error another is about to read
// through CommDlgExtendedError.
thread_local DWORD t_commDlgError = 0;
const ThreadEndHook kForgetDialogError{[] { t_commDlgError = 0; }};

// A variable set to an empty text counts as unset, so callers need only test for null.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void Log(const std::string& line) {
    if (const char* log = Variable("VX_DIALOG_LOG"))
        AppendPromptLog(log, "pid=" + std::to_string(GetCurrentProcessId()) + " " + line);
}

int AskBox(const VXMESSAGEBOX& box) {
    HANDLE hCancel = ThreadPromptCancelEvent();
    // A zero timeout only polls: a thread whose prompts are already cancelled gets the Escape
    // answer without anyone being asked. The same event goes on to the provider, for a cancel that
    // comes while the box is up.
    if (hCancel && WaitForSingleObject(hCancel, 0) == WAIT_OBJECT_0)
        return VxEscapeAnswer(box.uType);
    // The local shared_ptr keeps the provider alive through the call, even if VxSetDialogProvider
    // swaps in another one meanwhile.
    if (const std::shared_ptr<IVxDialogProvider> provider = g_provider.Get())
        return provider->MessageBox(box, hCancel);
    if (const char* script = Variable("VX_DIALOG_SCRIPT"))
        return ScriptedMessageBox(script, box);
    // With nobody to ask, the text goes to stderr and the caller goes on with the Escape answer
    // instead of blocking.
    std::fprintf(stderr, "message box: %s: %s\n", box.sCaption.c_str(), box.sText.c_str());
    return VxEscapeAnswer(box.uType);
}

// 1 chosen, 0 cancelled, -1 failed with the last error set.
int AskFile(VXFILEDIALOG& dialog) {
    HANDLE hCancel = ThreadPromptCancelEvent();
    if (hCancel && WaitForSingleObject(hCancel, 0) == WAIT_OBJECT_0)
        return 0;
    // A provider can only choose or cancel; the -1 result comes from the script alone.
    if (const std::shared_ptr<IVxDialogProvider> provider = g_provider.Get())
        return provider->ChooseFile(dialog, hCancel) ? 1 : 0;
    if (const char* script = Variable("VX_DIALOG_SCRIPT"))
        return ScriptedChooseFile(script, dialog);
    return 0;
}

} // namespace

} // namespace platform

using namespace platform;

// Hands back what Swap returns, so a caller can keep it and install it again later.
std::shared_ptr<IVxDialogProvider> VxSetDialogProvider(std::shared_ptr<IVxDialogProvider> pProvider) {
    return g_provider.Swap(std::move(pProvider));
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    // An unknown button set is refused before anyone is asked, so the code below can count on a
    // set that BoxButtons knows.
    if (!BoxButtons(uType)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const VXMESSAGEBOX box{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType};
    const int answer = AskBox(box);
    // The error is read before Log runs, since writing the log may change the last error, and is
    // put back afterwards for the caller.
    const DWORD error = answer ? 0 : GetLastError();
    Log("box caption=" + EscapeToken(box.sCaption) + " text=" + EscapeToken(box.sText) +
        " answer=" + (answer ? std::string(AnswerName(answer)) : "fail error=" + std::to_string(error)));
    if (!answer)
        SetLastError(error);
    return answer;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn) {
    // Cleared before the argument checks, so a call refused there leaves no error of an earlier
    // dialog behind; that refusal shows only in the last error.
    t_commDlgError = 0;
    if (!lpofn || !lpofn->lpstrFile || lpofn->nMaxFile == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    VXFILEDIALOG dialog;
    dialog.hwndOwner = lpofn->hwndOwner;
    dialog.sTitle = lpofn->lpstrTitle ? lpofn->lpstrTitle : "";
    dialog.filters = ParseFilterList(lpofn->lpstrFilter);
    // The structure counts filters from 1 and the dialog from 0: index 2 becomes 1, while 0 and 1
    // both become the first filter.
    dialog.nFilter = lpofn->nFilterIndex > 0 ? lpofn->nFilterIndex - 1 : 0;
    dialog.sInitialDir = lpofn->lpstrInitialDir ? lpofn->lpstrInitialDir : "";
    dialog.sDefExt = lpofn->lpstrDefExt ? lpofn->lpstrDefExt : "";
    // The caller's buffer supplies the initial file name; strnlen keeps the read inside nMaxFile
    // when it holds no NUL.
    dialog.sFile.assign(lpofn->lpstrFile, strnlen(lpofn->lpstrFile, lpofn->nMaxFile));

    const int chosen = AskFile(dialog);
    Log("file title=" + EscapeToken(dialog.sTitle) + " answer=" +
        (chosen == 1   ? EscapeToken(dialog.sFile)
         : chosen == 0 ? "cancel"
                       : "fail"));
    if (chosen != 1) {
        t_commDlgError = chosen == 0 ? 0 : GetLastError();
        return FALSE;
    }
    const std::string& path = dialog.sFile;
    // The ending NUL needs room too: a buffer of 10 takes a path of at most 9 bytes. A longer one
    // leaves the buffer untouched.
    if (path.size() >= lpofn->nMaxFile) {
        t_commDlgError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(lpofn->lpstrFile, path.c_str(), path.size() + 1);
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // For "/tmp/a.txt" the name starts at 5 and the extension at 7. In "/a.b/file" the last dot
    // lies before the name, so the extension offset is 0.
    const size_t dot = path.rfind('.');
    lpofn->nFileOffset = static_cast<WORD>(nameStart);
    lpofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= nameStart ? dot + 1 : 0);
    if (lpofn->lpstrFileTitle && lpofn->nMaxFileTitle > 0) {
        std::string title = path.substr(nameStart);
        // One byte is held back for the NUL that the copy below includes. Unlike the full path, a
        // long title is shortened and the call still succeeds.
        CutToLimit(title, static_cast<int>(lpofn->nMaxFileTitle) - 1);
        std::memcpy(lpofn->lpstrFileTitle, title.c_str(), title.size() + 1);
    }
    return TRUE;
}

DWORD CommDlgExtendedError() {
    return t_commDlgError;
}
