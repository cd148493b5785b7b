#pragma once

// The base of the client-authentication objects: one scheme's side of an
// exchange with one origin. States: 0 nothing yet, 1 the first message made,
// 2 the NTLM exchange goes on, 3 the NTLM exchange is complete. A client is
// used by the connection threads of several requests, so every call holds
// its own lock.

#include "moniker/Base64.h"

#include <platform/errors.h>

#include <mutex>
#include <string>

class CClientAuth {
public:
    explicit CClientAuth(std::string strKey) : m_strKey(std::move(strKey)) {}
    CClientAuth(const CClientAuth&) = delete;
    CClientAuth& operator=(const CClientAuth&) = delete;
    virtual ~CClientAuth() = default;

    // The value of the next "Authorization" line for the challenge
    // szInAuth into szAuthString: S_OK with the text, S_FALSE when the user
    // cancelled (no text), or a failure.
    virtual HRESULT GetAuthString(const std::string& szInAuth, std::string& szAuthString,
                                  const std::string& szHost, const std::string& szRealm) = 0;

    const std::string& GetKey() const { return m_strKey; }
    int GetState();

protected:
    std::mutex m_mutex;
    CBase64 m_Base64;
    int m_nState = 0;
    std::string m_strAuthString; // the Basic text, sent again without asking
    const std::string m_strKey;
};
