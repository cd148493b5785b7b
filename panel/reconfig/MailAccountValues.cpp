/*
 * Passes one account's values between members and key in a fixed order, using the text format and
 * user name value that the derived record gave the constructor.
 */
#include "panel/reconfig/MailAccountValues.h"

void CMailAccountValues::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeServers(pass, m_pfnText);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
    ExchangeValue(pass, m_pfnText, "Account Name", m_strAccountName, m_bAccountNamePresent,
                  m_bAccountNameChanged);
    ExchangeValue(pass, m_pfnText, m_pszUserName, m_strPOP3User, m_bPOP3UserPresent, m_bPOP3UserChanged);
}
