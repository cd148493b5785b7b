#pragma once

// The service account's prompt, dialog 1104: the user ID (at most 255
// characters), the password (at most 15, shown masked) and the check box that
// keeps the password. The dialog itself is drawn by the program's prompt
// provider (platform/ui.h): in a GUI program, the Qt form of
// AuthDialogForm.h; this class gives it its values and texts and takes back
// what the user entered.

#include <platform/cstring.h>
#include <platform/ui.h>

inline constexpr UINT IDD_AUTHDIALOG = 1104;
inline constexpr int AUTHDIALOG_USER_LIMIT = 255;
inline constexpr int AUTHDIALOG_PASSWORD_LIMIT = 15;

// String 111, the prompt line, with "%s" for the client application's name.
inline constexpr UINT IDS_AUTH_PROMPT = 111;

class CAuthDialog {
public:
    // Runs the prompt for the calling thread: IDOK with the three values
    // updated, IDCANCEL, or -1 with the last error set.
    INT_PTR DoModal(HWND hWndParent);

    CString m_strUser;
    CString m_strPassword; // plain text
    DWORD m_dwSave = 0;    // 0 or 1
};

// The prompt line (string 111 in the thread's language) for the client
// application's name (AppNames ClientAppName).
CString AuthPromptText(const CString& strClientAppName);
