#include "panel/auth/AuthDialog.h"

#include "panel/auth/AuthDialogForm.h"
#include "runtime/AppNamesSettings.h"
#include "runtime/WinErrorException.h"

#include <platform/resources.h>

#include <string>

CString AuthPromptText(const CString& strClientAppName) {
    char szText[512];
    LoadStringA(AfxGetResourceHandle(), IDS_AUTH_PROMPT, szText, sizeof szText);
    // The name goes in as text, never as a format of its own.
    std::string text = szText;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, strClientAppName.str());
    return CString(text);
}

INT_PTR CAuthDialog::DoModal(HWND hWndParent) {
    VXPROMPT prompt;
    prompt.nDialogId = IDD_AUTHDIALOG;
    prompt.hwndOwner = hWndParent;
    prompt.dwFields = VXPF_USER | VXPF_PASSWORD | VXPF_SAVE;
    try {
        CAppNamesSettings appNames;
        prompt.sPrompt = AuthPromptText(appNames.m_strClientAppName).str();
    } catch (...) {
        // Without the application's name the prompt still asks, with a blank name.
        HResultFromCurrentException();
        prompt.sPrompt = AuthPromptText("").str();
    }
    prompt.sUser = m_strUser.str();
    prompt.sPassword = m_strPassword.str();
    prompt.bSave = m_dwSave ? TRUE : FALSE;
    prompt.cchUserMax = AUTHDIALOG_USER_LIMIT;
    prompt.cchPasswordMax = AUTHDIALOG_PASSWORD_LIMIT;

    // Used only where a GUI runs the prompts (platform/qt/GuiApplication.h).
    RegisterAuthDialogForm();
    const INT_PTR result = VxPromptForCredentials(&prompt);
    if (result == IDOK) {
        m_strUser = prompt.sUser;
        m_strPassword = prompt.sPassword;
        m_dwSave = prompt.bSave ? 1 : 0;
    }
    return result;
}
