#pragma once

// The process's HTTP authentication: answers an origin's challenge with the
// text of an "Authorization" line, for NTLM (through the security provider)
// and Basic (a password dialog and the saved site credentials). Requests of
// several connection threads reach it at once: the manager's tables and the
// credential store are kept under one lock, each client object under its own,
// and no dialog is shown while the manager's lock is held.
//
// Keys: a Basic client belongs to one realm of one host (the host without its
// port, in lower case, a blank and the realm in lower case), so a password
// given for a realm goes only to the host that asked for it, and it is saved
// under that key. An NTLM client belongs to one exchange, which is bound to
// one connection; the identity the user typed for a host is kept for the
// host's later exchanges.

#include "moniker/ClientAuth.h"
#include "moniker/CredentialStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNTLMClientAuth;
struct SPasswordAnswer;

class CSSPIManager {
public:
    // With the saved site credentials of the user's data folder.
    CSSPIManager();
    // With those of the file at strStorePath.
    explicit CSSPIManager(std::string strStorePath);
    CSSPIManager(const CSSPIManager&) = delete;
    CSSPIManager& operator=(const CSSPIManager&) = delete;
    virtual ~CSSPIManager();

    // Answers the challenge szInAuth (one "WWW-Authenticate" value, see
    // SelectChallenge) of a response from szHost. *ppClientAuth is the
    // request's client from its previous step (null at first) and becomes
    // the client of this step: "NTLM" starts an exchange, "NTLM <token>"
    // continues the request's own. The result is the client's: S_OK with
    // the text, S_FALSE when the user cancelled or a Basic challenge names no
    // realm, a failure when the exchange cannot go on. A challenge the
    // moniker does not answer: S_OK with szAuthString unchanged.
    HRESULT InitAndGetAuthString(CClientAuth** ppClientAuth, const std::string& szInAuth,
                                 std::string& szAuthString, const std::string& szHost,
                                 const std::string& szRealm);
    // The text for a new request to szHost: the Basic text of the realm the
    // host authenticated last. No client is made and nothing is asked; S_OK
    // with szAuthString unchanged when there is none.
    HRESULT GetAuthString(const std::string& szHost, std::string& szAuthString, const std::string& a,
                          const std::string& b);
    // Forgets the client (after a repeated challenge: a wrong password), so
    // the next challenge asks again. The object stays valid.
    void RemoveCredential(CClientAuth* pClientAuth);

    HRESULT SaveCredential(const std::string& strKey, const std::string& strUser,
                           const std::string& strPassword, BOOL bSave);
    HRESULT LookupCredential(const std::string& strKey, std::string& strUser, std::string& strPassword);

    // The key of a Basic client: host (without port, lower case), blank, realm.
    static std::string BasicKey(const std::string& szHost, const std::string& strRealm);

private:
    HRESULT StartNTLM(CClientAuth** ppClientAuth, const std::string& szInAuth, std::string& szAuthString,
                      const std::string& szHost, const std::string& szRealm);
    HRESULT ContinueNTLM(CClientAuth* pClientAuth, const std::string& szInAuth, std::string& szAuthString,
                         const std::string& szHost, const std::string& szRealm);
    // Takes ownership; the object lives as long as the manager.
    template <class T> T* Keep(std::unique_ptr<T> pClient);

    std::mutex m_mutex;
    CCredentialStore m_CredentialStore;
    std::map<std::string, CClientAuth*> m_BasicClients;       // by BasicKey
    std::map<std::string, CClientAuth*> m_LastBasicForHost;   // by host
    std::map<std::string, CNTLMClientAuth*> m_NTLMIdentities; // by host: the client holding it
    std::vector<std::unique_ptr<CClientAuth>> m_Clients;      // every client made
};
