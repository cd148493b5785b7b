#pragma once

// The values of one mail account that the reconfiguration reads and writes,
// as a record on the settings base. Two records hold them, each with the
// value names and types of its program: CMailAccountRecord (the account
// managers' REG_SZ texts) and CMapiAccountRecord (UTF-16 texts in MAPI
// profiles). A port of 0, or a missing one, stands for the standard port.
// Both run in the changed-only mode: the account's key gets only the values
// the system changes.

#include "panel/reconfig/MailServerFields.h"

inline constexpr DWORD kStandardSMTPPort = 25;
inline constexpr DWORD kStandardPOP3Port = 110;

class CMailAccountValues : public CMailServerFields<CRegistrySettings> {
public:
    // `SMTP Server`, `SMTP Port`, `POP3 Server`, `POP3 Port`, `Bound`,
    // `Account Name` and the user name, the texts in the record's format.
    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwBound = 0;
    BOOL m_bBoundPresent = FALSE;
    BOOL m_bBoundChanged = FALSE;
    CString m_strAccountName;
    BOOL m_bAccountNamePresent = FALSE;
    BOOL m_bAccountNameChanged = FALSE;
    CString m_strPOP3User;
    BOOL m_bPOP3UserPresent = FALSE;
    BOOL m_bPOP3UserChanged = FALSE;

protected:
    // pfnText: how the record stores texts; pszUserName: its user name's
    // value name.
    CMailAccountValues(TextSlot pfnText, LPCSTR pszUserName)
        : m_pfnText(pfnText), m_pszUserName(pszUserName) {}
    // The derived record's constructor: the account's key under the program
    // key, opened as every record opens its key (it exists: it was listed).
    void OpenAccount(HKEY hProgramKey, LPCSTR pszAccount) {
        WriteChangedOnly(TRUE);
        Open(hProgramKey, pszAccount);
    }

private:
    TextSlot m_pfnText;
    LPCSTR m_pszUserName;
};
