#pragma once

// The user-interface seam: how code on any thread asks the user for
// credentials (the service account's prompt, the site-password dialogs). The
// caller describes the dialog and the values its fields open with; the prompt
// provider shows it and gives back the result and, after OK, what the user
// entered. Which provider answers:
//
//   1. the provider installed in the process (the program's GUI, which runs
//      the dialog on its GUI thread while the asking thread waits; a test's
//      double);
//   2. else, when VX_PROMPT_SCRIPT names a file, the scripted provider: one
//      answer per line, taken in order by every process of the user;
//   3. else nobody can be asked (a process without a GUI): IDCANCEL at once.
//
// VX_PROMPT_LOG, when set, names a file to which every prompt appends one
// line. platform/ui/README.md gives both formats.

#include <platform/errors.h>
#include <platform/types.h>

#include <memory>
#include <string>

// Dialog results.
#define IDOK 1
#define IDCANCEL 2

// The fields a credential dialog has (VXPROMPT::dwFields).
#define VXPF_USER 0x00000001u
#define VXPF_PASSWORD 0x00000002u
#define VXPF_DOMAIN 0x00000004u
#define VXPF_SAVE 0x00000008u

// One prompt. Texts are UTF-8 (the ANSI code page); an empty text is not
// shown. The field values are what the dialog opens with and, after IDOK,
// what the user entered, each cut to its limit.
struct VXPROMPT {
    UINT nDialogId = 0;       // the dialog's resource id (1104: the service account)
    HWND hwndOwner = nullptr; // the window the dialog belongs to, or none
    DWORD dwFields = 0;       // VXPF_* bits: the fields the dialog has

    std::string sPrompt; // the prompt line
    std::string sSite;   // the site asking (site-password dialogs)
    std::string sRealm;  // the realm it names

    std::string sUser;
    std::string sPassword; // plain text, shown masked
    std::string sDomain;
    BOOL bSave = FALSE; // the "keep the password" check box

    // The most bytes each text field takes (0: no limit); a longer answer is
    // cut at a character boundary, as an edit field refuses more typing.
    int cchUserMax = 0;
    int cchPasswordMax = 0;
    int cchDomainMax = 0;
};

// A prompt provider. Prompt runs on the asking thread and returns IDOK (with
// the fields of prompt updated), IDCANCEL, or -1 with the thread's last error
// set. hCancel is the asking thread's cancel event (or null): once it is
// signalled the provider ends the prompt with IDCANCEL. A provider that waits
// for another thread waits on hCancel with the platform's waits, so a thread
// marked by TerminateThread also ends its prompt at once.
struct IVxPromptProvider {
    virtual INT_PTR Prompt(VXPROMPT& prompt, HANDLE hCancel) = 0;

protected:
    ~IVxPromptProvider() = default;
};

// Installs the process's prompt provider (null removes it) and returns the
// one it replaces. A prompt under way keeps the provider it started with
// alive until it ends.
VXAPI std::shared_ptr<IVxPromptProvider> VxSetPromptProvider(std::shared_ptr<IVxPromptProvider> pProvider);

// Asks the user on behalf of the calling thread (see the top of this file):
// IDOK, IDCANCEL, or -1 with the last error set (ERROR_INVALID_PARAMETER for
// no prompt, or the provider's failure). A prompt asked while the thread's
// cancel event is already signalled, or on a terminated thread, is IDCANCEL
// without asking anyone.
VXAPI INT_PTR VxPromptForCredentials(VXPROMPT* pPrompt);

// Our own extension: the event whose signal ends the calling thread's
// prompts with IDCANCEL (a worker sets its stop event here before it logs
// in). The thread keeps its own handle to the event; NULL clears it. FALSE
// with ERROR_INVALID_HANDLE when hEvent is not a handle.
VXAPI BOOL SetThreadPromptCancelEvent(HANDLE hEvent);
