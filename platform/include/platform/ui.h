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
//
// Message boxes (MessageBoxA) and the file-open dialog (GetOpenFileNameA) go
// the same way through the dialog provider: the one installed (the GUI's, a
// test's), else the script that VX_DIALOG_SCRIPT names, else nobody (the box
// gives its Escape answer and is written to stderr; the file dialog is
// cancelled). VX_DIALOG_LOG names their log.

#include <platform/errors.h>
#include <platform/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Dialog results.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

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

// --- Message boxes ------------------------------------------------------------------------------
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Shows a message box for the calling thread and returns the button chosen
// (IDOK ... IDNO), or 0 with the last error set (ERROR_INVALID_PARAMETER for
// an unknown button set). A null caption is "Error". A thread's prompt cancel
// event (SetThreadPromptCancelEvent) ends its box with its Escape answer.
VXAPI int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// --- The file-open dialog ----------------------------------------------------------------------
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u
#define FNERR_BUFFERTOOSMALL 0x3003u

// The fields of the file dialog's block that this platform reads and fills.
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of NUL-ended texts (name, patterns ";"-separated), ended by an empty text
    DWORD nFilterIndex; // 1-based; 0 chooses the first
    LPSTR lpstrFile;    // in: the file name offered; out: the full path chosen
    DWORD nMaxFile;
    LPSTR lpstrFileTitle; // out: the name without its folder (may be null)
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;    // out: where the name starts in lpstrFile
    WORD nFileExtension; // out: where the extension starts (after the '.'), 0 without one
    LPCSTR lpstrDefExt;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

// TRUE with the chosen file's path in lpstrFile; FALSE when cancelled
// (CommDlgExtendedError 0) or failed (CommDlgExtendedError names why, e.g.
// FNERR_BUFFERTOOSMALL for a path longer than nMaxFile).
VXAPI BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn);
VXAPI DWORD CommDlgExtendedError();

// --- The dialog provider -----------------------------------------------------------------------
struct VXMESSAGEBOX {
    HWND hwndOwner = nullptr;
    std::string sText;
    std::string sCaption;
    UINT uType = MB_OK;
};

struct VXFILEDIALOG {
    HWND hwndOwner = nullptr;
    std::string sTitle;                                       // empty: the standard title
    std::vector<std::pair<std::string, std::string>> filters; // name, patterns ("*.jpg;*.jpeg")
    size_t nFilter = 0;                                       // the filter offered first
    std::string sInitialDir;
    std::string sDefExt; // added to a name typed without an extension
    std::string sFile;   // in: the name offered; after TRUE: the full path chosen
};

// Answers message boxes and file dialogs. Both run on the asking thread;
// hCancel is its prompt cancel event (or null), whose signal ends the box
// with its Escape answer and cancels the file dialog.
struct IVxDialogProvider {
    // The button chosen, or 0 with the last error set.
    virtual int MessageBox(const VXMESSAGEBOX& box, HANDLE hCancel) = 0;
    // TRUE with dialog.sFile the path chosen, FALSE when cancelled.
    virtual BOOL ChooseFile(VXFILEDIALOG& dialog, HANDLE hCancel) = 0;

protected:
    ~IVxDialogProvider() = default;
};

// Installs the process's dialog provider (null removes it) and returns the
// one it replaces; a box under way keeps its provider alive.
VXAPI std::shared_ptr<IVxDialogProvider> VxSetDialogProvider(std::shared_ptr<IVxDialogProvider> pProvider);

// The answer of a box that nobody can be asked, as Escape gives it: Cancel
// when the box has it, No for Yes/No, else OK.
VXAPI int VxEscapeAnswer(UINT uType);
