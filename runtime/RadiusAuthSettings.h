#pragma once

// The settings record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\RadiusAuth:
// the service account (UserPwd holds the password as scrambled text), and
// TurnWait, how long a caller of the credential object waits for its turn.
// Read when built, written by Exchange(TRUE, FALSE, FALSE); see
// runtime/RegistrySettings.h.

#include "runtime/RegistrySettings.h"

// TurnWait when the key has none: two minutes, longer than anyone takes to
// type a password, short enough that a hung prompt elsewhere is survived.
inline constexpr DWORD RADIUSAUTH_DEFAULT_TURNWAIT = 120000;

class CRadiusAuthSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CRadiusAuthSettings();
    ~CRadiusAuthSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    CString m_strUserID;
    BOOL m_bUserIDPresent = FALSE;
    BOOL m_bUserIDChanged = FALSE;
    CString m_strUserPwd;
    BOOL m_bUserPwdPresent = FALSE;
    BOOL m_bUserPwdChanged = FALSE;
    DWORD m_dwSavePasswd = 0;
    BOOL m_bSavePasswdPresent = FALSE;
    BOOL m_bSavePasswdChanged = FALSE;
    DWORD m_dwEnabled = 0;
    BOOL m_bEnabledPresent = FALSE;
    BOOL m_bEnabledChanged = FALSE;
    // Milliseconds (REG_DWORD); an administrator's setting, read and never
    // written: RADIUSAUTH_DEFAULT_TURNWAIT when absent or not a REG_DWORD.
    DWORD m_dwTurnWait = RADIUSAUTH_DEFAULT_TURNWAIT;
    BOOL m_bTurnWaitPresent = FALSE;
    BOOL m_bTurnWaitChanged = FALSE;
};
