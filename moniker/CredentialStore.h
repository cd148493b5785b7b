#pragma once

// The saved site credentials: user names and passwords that the user asked
// to keep for a realm, in memory by key (the realm in lower case) and in the
// user's own file "Sitepass.vlx" (in the user's data folder, 0600). The file
// is read when the store is made and written when it goes. Passwords are
// never written in the clear: each is protected with the user's data
// protection key, bound to its key and user name; a file of older versions
// whose passwords are in the clear is still read. A save writes a new file
// and renames it over the old one, so a failed save leaves the old file
// whole.
//
// No lock of its own: its owner (the authentication manager) serialises it.

#include "moniker/SitepassFile.h"

#include <platform/errors.h>

#include <map>
#include <string>

class CCredentialStore {
public:
    // Reads the file of the user's data folder (made empty when missing).
    CCredentialStore();
    // Reads and writes the file at strPath instead.
    explicit CCredentialStore(std::string strPath);
    CCredentialStore(const CCredentialStore&) = delete;
    CCredentialStore& operator=(const CCredentialStore&) = delete;
    // Saves; a failure to save is not thrown from here.
    ~CCredentialStore();

    // The key's user name and password, or both unchanged when the key has
    // none. S_OK.
    HRESULT Lookup(const std::string& strKey, std::string& strUser, std::string& strPassword) const;
    // With bSave, keeps {user, password} under the key, replacing what was
    // there; without, forgets the key. E_INVALIDARG, with nothing changed,
    // for a text longer than the file holds, or a new key beyond its 999
    // records.
    HRESULT Set(const std::string& strKey, const std::string& strUser, const std::string& strPassword,
                BOOL bSave);

    // Writes the file now: S_OK, or the failure (the old file stays).
    HRESULT Save();

    // The path of the store's file.
    const std::string& GetPath() const { return m_strPath; }

private:
    struct SCredential {
        std::string strUser;
        std::string strPassword;
    };

    void Load();

    std::string m_strPath;
    std::map<std::string, SCredential> m_records;
};
