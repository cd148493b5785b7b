#pragma once

// A registry key opened with the list of its subkey names: the accounts of a
// mail program, the MAPI profiles, the friendly mail servers. Another
// program's key is only looked at: it is opened for reading, and a missing
// key is not created (it is a program that is not installed).

#include <platform/cstring.h>
#include <platform/registry.h>

#include <vector>

class CSubKeyList {
public:
    CSubKeyList() = default;
    CSubKeyList(const CSubKeyList&) = delete;
    CSubKeyList& operator=(const CSubKeyList&) = delete;
    // Closes the key.
    virtual ~CSubKeyList();

    // Opens hRoot\pszPath for reading and lists its subkeys. E_FAIL when the
    // key cannot be opened, or when the listing ends early (a name longer
    // than 49 bytes, or another enumeration error; the names before it stay
    // listed); S_OK otherwise.
    HRESULT Open(HKEY hRoot, LPCSTR pszPath);

    // Fills the list from the open key, in registry order.
    virtual HRESULT EnumSubKeys();
    // 0 keeps the name; the base keeps every name.
    virtual int AcceptSubKey(LPCSTR pszName);

    int GetCount() const { return static_cast<int>(m_names.size()); }
    const CString& GetAt(int nIndex) const { return m_names.at(static_cast<size_t>(nIndex)); }
    // The open key (read access), or NULL.
    HKEY GetKey() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
    std::vector<CString> m_names;
};
