/*
 * Loads and stores the account values of one registry key through the base class's passes, with
 * one value, TurnWait, kept out of the write pass and given a non-zero default.
 */
#include "runtime/RadiusAuthSettings.h"

CRadiusAuthSettings::CRadiusAuthSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth");
}

CRadiusAuthSettings::~CRadiusAuthSettings() {
    Exchange(FALSE, FALSE, TRUE);
}

void CRadiusAuthSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "UserID", m_strUserID, m_bUserIDPresent,
                  m_bUserIDChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "UserPwd", m_strUserPwd, m_bUserPwdPresent,
                  m_bUserPwdChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "SavePasswd", m_dwSavePasswd, m_bSavePasswdPresent,
                  m_bSavePasswdChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Enabled", m_dwEnabled, m_bEnabledPresent,
                  m_bEnabledChanged);
    // Without this return, an absent TurnWait would be written, because ExchangeValue stores
    // absent values by default.
    if (bWrite)
        return;
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "TurnWait", m_dwTurnWait, m_bTurnWaitPresent,
                  m_bTurnWaitChanged);
    // The default pass and a failed read both leave 0 here, so the default is put back. A stored 0
    // is present and stays 0.
    if (!m_bTurnWaitPresent)
        m_dwTurnWait = RADIUSAUTH_DEFAULT_TURNWAIT;
}
