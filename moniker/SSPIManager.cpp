/*
 * Picks a client object by the scheme of the challenge and lets it produce the authorization text.
 * A Basic client is found again by host and realm, while each NTLM start makes a new client that
 * inherits the identity known for the host. m_Clients owns the objects and only grows; the maps
 * and the callers hold plain pointers into it. The mutex covers the tables and the store, and is
 * released before a client is asked for its text.
 */
#include "moniker/SSPIManager.h"

#include "moniker/AuthChallenge.h"
#include "moniker/BasicClientAuth.h"
#include "moniker/NTLMClientAuth.h"
#include "moniker/PasswordPrompt.h"
#include "moniker/SecurityInterface.h"

#include "runtime/WinErrorException.h"

#include <algorithm>
#include <cctype>

namespace {

std::string HostKey(const std::string& szHost) {
    std::string strHost = HostWithoutPort(szHost);
    std::transform(strHost.begin(), strHost.end(), strHost.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return strHost;
}

} // namespace

CSSPIManager::CSSPIManager() = default;

CSSPIManager::CSSPIManager(std::string strStorePath) : m_CredentialStore(std::move(strStorePath)) {}

CSSPIManager::~CSSPIManager() = default;

std::string CSSPIManager::BasicKey(const std::string& szHost, const std::string& strRealm) {
    // Only the host is lowered here; the realm is appended as it was passed.
    return HostKey(szHost) + " " + strRealm;
}

template <class T> T* CSSPIManager::Keep(std::unique_ptr<T> pClient) {
    // Taken before the move, which leaves pClient null. The caller must hold m_mutex, since the
    // vector is shared between threads.
    T* p = pClient.get();
    m_Clients.push_back(std::move(pClient));
    return p;
}

HRESULT CSSPIManager::InitAndGetAuthString(CClientAuth** ppClientAuth, const std::string& szInAuth,
                                           std::string& szAuthString, const std::string& szHost,
                                           const std::string& szRealm) {
    if (!ppClientAuth)
        return E_POINTER;
    // Exceptions stop here and become an HRESULT, including those GetSecurityInterface throws.
    try {
        switch (GetAuthScheme(szInAuth)) {
        case AUTH_NTLM:
            // "NTLM" alone, or followed by blanks only, has no token and starts an exchange. In
            // "NTLM abc" the search from the blank at 4 finds the token at 5 and the exchange
            // continues.
            return szInAuth.find_first_not_of(" \t", szInAuth.find_first_of(" \t")) == std::string::npos
                       ? StartNTLM(ppClientAuth, szInAuth, szAuthString, szHost, szRealm)
                       : ContinueNTLM(*ppClientAuth, szInAuth, szAuthString, szHost, szRealm);
        case AUTH_BASIC: {
            const std::string strRealm = GetBasicRealm(szInAuth);
            const std::string strKey = BasicKey(szHost, strRealm);
            CClientAuth* pClient = nullptr;
            {
                std::lock_guard lock(m_mutex);
                // The subscript inserts a null entry for a new key and the reference fills it.
                // Should making the client throw, the null stays and the next challenge fills it.
                CClientAuth*& pEntry = m_BasicClients[strKey];
                if (!pEntry)
                    pEntry = Keep(std::make_unique<CBasicClientAuth>(strKey, *this));
                pClient = pEntry;
                m_LastBasicForHost[HostKey(szHost)] = pClient;
            }
            *ppClientAuth = pClient;
            // Called after the lock has ended: SaveCredential and LookupCredential take the same
            // mutex, which is not recursive, and the client was given this manager.
            return pClient->GetAuthString(szInAuth, szAuthString, szHost, strRealm);
        }
        default:
            return S_OK;
        }
    } catch (...) {
        return HResultFromCurrentException();
    }
}

HRESULT CSSPIManager::StartNTLM(CClientAuth** ppClientAuth, const std::string& szInAuth,
                                std::string& szAuthString, const std::string& szHost,
                                const std::string& szRealm) {
    const std::string strHost = HostKey(szHost);
    // Made before the lock and before the caller's pointer is changed, so a throw here leaves both
    // the tables and that pointer as they were.
    auto pNew = std::make_unique<CNTLMClientAuth>(strHost, GetSecurityInterface());
    CNTLMClientAuth* pClient = nullptr;
    {
        std::lock_guard lock(m_mutex);
        SPasswordAnswer identity;
        const auto known = m_NTLMIdentities.find(strHost);
        // The identity is handed on from the client that last held it for this host; the exchange
        // itself is not shared.
        if (known != m_NTLMIdentities.end() && known->second->GetIdentity(identity))
            pNew->SetIdentity(identity);
        pClient = Keep(std::move(pNew));
    }
    *ppClientAuth = pClient;
    const HRESULT hr = pClient->GetAuthString(szInAuth, szAuthString, szHost, szRealm);
    SPasswordAnswer identity;
    // Recorded only after success with an identity present; it replaces the client noted earlier
    // for the host.
    if (hr == S_OK && pClient->GetIdentity(identity)) {
        std::lock_guard lock(m_mutex);
        m_NTLMIdentities[strHost] = pClient;
    }
    return hr;
}

HRESULT CSSPIManager::ContinueNTLM(CClientAuth* pClientAuth, const std::string& szInAuth,
                                   std::string& szAuthString, const std::string& szHost,
                                   const std::string& szRealm) {
    // The cast yields null for a null pointer and for a client of another scheme, so a Basic
    // client from an earlier step never receives an NTLM token.
    auto* pClient = dynamic_cast<CNTLMClientAuth*>(pClientAuth);
    if (!pClient)
        return S_OK; // no exchange of this request to go on with
    return pClient->GetAuthString(szInAuth, szAuthString, szHost, szRealm);
}

HRESULT CSSPIManager::GetAuthString(const std::string& szHost, std::string& szAuthString,
                                    const std::string& a, const std::string& b) {
    CClientAuth* pClient = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_LastBasicForHost.find(HostKey(szHost));
        if (found == m_LastBasicForHost.end())
            return S_OK;
        pClient = found->second;
    }
    std::string strText;
    // The text goes into a local first, so a refusal or an empty result leaves the caller's string
    // untouched and the call still returns S_OK.
    if (pClient->GetAuthString(szHost, strText, a, b) == S_OK && !strText.empty())
        szAuthString = strText;
    return S_OK;
}

void CSSPIManager::RemoveCredential(CClientAuth* pClientAuth) {
    if (!pClientAuth)
        return;
    std::lock_guard lock(m_mutex);
    // Entries are matched by object, not by key, so a newer client that has taken over the host's
    // entry stays. Other threads may still be using the pointer, which m_Clients keeps alive.
    for (auto* table : {&m_BasicClients, &m_LastBasicForHost})
        std::erase_if(*table, [&](const auto& entry) { return entry.second == pClientAuth; });
    std::erase_if(m_NTLMIdentities, [&](const auto& entry) { return entry.second == pClientAuth; });
}

HRESULT CSSPIManager::SaveCredential(const std::string& strKey, const std::string& strUser,
                                     const std::string& strPassword, BOOL bSave) {
    // Must not be called with m_mutex already held by the same thread.
    std::lock_guard lock(m_mutex);
    return m_CredentialStore.Set(strKey, strUser, strPassword, bSave);
}

HRESULT CSSPIManager::LookupCredential(const std::string& strKey, std::string& strUser,
                                       std::string& strPassword) {
    std::lock_guard lock(m_mutex);
    return m_CredentialStore.Lookup(strKey, strUser, strPassword);
}
