// VxPromptForCredentials and the provider it asks: the one installed in the
// process, else the script, else nobody (IDCANCEL).
#include "kernel/termination.h"
#include "ui/prompt_cancel.h"
#include "ui/prompt_log.h"
#include "ui/prompt_script.h"
#include "ui/prompt_text.h"
#include "ui/provider_slot.h"

#include <platform/kernel.h>
#include <platform/ui.h>

#include <cstdlib>

namespace platform {

namespace {

// Shared by the whole process: VxSetPromptProvider swaps it and Ask reads it for each prompt.
ProviderSlot<IVxPromptProvider> g_provider;

// Polls with a zero timeout, so it returns at once; a null hCancel leaves only the thread's
// termination to check.
bool Cancelled(HANDLE hCancel) {
    return CurrentThreadTerminated() || (hCancel && WaitForSingleObject(hCancel, 0) == WAIT_OBJECT_0);
}

INT_PTR Ask(VXPROMPT& prompt, HANDLE hCancel) {
    // Tested before anyone is asked, so a prompt already cancelled uses up no line of the script.
    if (Cancelled(hCancel))
        return IDCANCEL;
    // The local shared_ptr keeps the provider alive through Prompt, even if another thread swaps
    // it out meanwhile.
    if (const std::shared_ptr<IVxPromptProvider> provider = g_provider.Get())
        return provider->Prompt(prompt, hCancel);
    if (const char* script = std::getenv("VX_PROMPT_SCRIPT"); script && *script)
        return ScriptedPrompt(script, prompt, hCancel);
    return IDCANCEL;
}

} // namespace

} // namespace platform

using namespace platform;

std::shared_ptr<IVxPromptProvider> VxSetPromptProvider(std::shared_ptr<IVxPromptProvider> pProvider) {
    return g_provider.Swap(std::move(pProvider));
}

INT_PTR VxPromptForCredentials(VXPROMPT* pPrompt) {
    if (!pPrompt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Copied before Ask, because the provider writes into *pPrompt; the copy serves both the
    // restore and the log.
    const VXPROMPT shown = *pPrompt;
    const INT_PTR result = Ask(*pPrompt, ThreadPromptCancelEvent());
    // Saved now, since writing the log can change the last error; it is set again before
    // returning.
    const DWORD error = result == -1 ? GetLastError() : 0;
    if (result == IDOK) {
        CutToLimit(pPrompt->sUser, pPrompt->cchUserMax);
        CutToLimit(pPrompt->sPassword, pPrompt->cchPasswordMax);
        CutToLimit(pPrompt->sDomain, pPrompt->cchDomainMax);
    } else {
        *pPrompt = shown; // only OK hands back what was entered
    }
    if (const char* log = std::getenv("VX_PROMPT_LOG"); log && *log)
        AppendPromptLog(log, PromptLogLine(GetCurrentProcessId(), shown, result, error));
    if (result == -1)
        SetLastError(error);
    return result;
}
