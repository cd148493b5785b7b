/*
 * Obtains a user name and password for one key and turns them into the text of a Basic
 * authorization. The first success moves m_nState from 0 to 1, and later calls return the cached
 * text.
 */
#include "moniker/BasicClientAuth.h"

#include "moniker/PasswordPrompt.h"
#include "moniker/SSPIManager.h"

CBasicClientAuth::CBasicClientAuth(std::string strKey, CSSPIManager& manager)
    : CClientAuth(std::move(strKey)), m_manager(manager) {}

HRESULT CBasicClientAuth::GetAuthString(const std::string&, std::string& szAuthString,
                                        const std::string& szHost, const std::string& szRealm) {
    // Held while the dialog is up, so a second request for the same object waits and then finds
    // the cached text.
    std::lock_guard lock(m_mutex);
    if (m_nState != 0) {
        if (m_strAuthString.empty())
            return E_FAIL;
        szAuthString = m_strAuthString;
        return S_OK;
    }
    if (szRealm.empty())
        return S_FALSE;
    SPasswordAnswer answer;
    m_manager.LookupCredential(GetKey(), answer.strUser, answer.strPassword);
    const HRESULT hr = AskBasicPassword(szHost, szRealm, answer);
    // State 0 stays and nothing is saved, so the next call asks again.
    if (hr != S_OK)
        return hr;
    m_strUser = answer.strUser;
    m_strPassword = answer.strPassword;
    m_manager.SaveCredential(GetKey(), m_strUser, m_strPassword, answer.bSave);
    const std::string strPair = m_strUser + ":" + m_strPassword;
    m_strAuthString = "Basic " + std::string(m_Base64.Encode(reinterpret_cast<const BYTE*>(strPair.data()),
                                                             strPair.size()));
    szAuthString = m_strAuthString;
    m_nState = 1;
    return S_OK;
}
