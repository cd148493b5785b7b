#pragma once

// All values of one registry key as a map from value name to text, so that
// a table whose rows are registry values (the per-user mail port mapping)
// is loaded, looked up, changed and written back as a whole. Names compare
// exactly (case-sensitive bytes). One thread at a time.

#include <platform/cstring.h>
#include <platform/registry.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CRegStringMap {
public:
    CRegStringMap();
    CRegStringMap(const CRegStringMap&) = delete;
    CRegStringMap& operator=(const CRegStringMap&) = delete;
    // Saves, then closes the key: destroying a map always stores it.
    ~CRegStringMap();

    // Binds the map to hRootKey\pszSubKey and adds its values (any type; the
    // text is the data up to its first NUL). A missing key is created and
    // starts empty. Loading stops without an error at the first value whose
    // name or data does not fit 256 bytes. FALSE only when the key can be
    // neither opened nor created.
    BOOL Load(HKEY hRootKey, LPCSTR pszSubKey);
    // Adds the values of a key that is only read (another program's table,
    // or one that is saved elsewhere): a missing key is not created, and the
    // map stays unbound, so Save and the destructor write nothing. FALSE when
    // the key cannot be opened for reading.
    BOOL LoadReadOnly(HKEY hRootKey, LPCSTR pszSubKey);
    // TRUE with the text when the name is present; strText is untouched
    // otherwise.
    BOOL Lookup(LPCSTR pszName, CString& strText) const;
    // Adds or replaces an entry, present. A NULL text counts as empty.
    void SetAt(LPCSTR pszName, LPCSTR pszText);
    void SetAt(const CString& strName, const CString& strText);
    // Marks every entry not present, so that the next Save deletes its value.
    void ClearAll();
    // Marks one entry not present; FALSE when the map has no entry of that
    // name.
    BOOL MarkForDeletion(LPCSTR pszName);
    // Finds an entry whether present or marked for deletion: TRUE with its
    // text and present flag; the outputs are untouched otherwise.
    BOOL LookupEntry(LPCSTR pszName, CString& strText, BOOL& bPresent) const;
    // Every present entry as (name, text), in no particular order.
    std::vector<std::pair<CString, CString>> GetPresentEntries() const;
    // Deletes the values of entries not present, then writes the present
    // ones as REG_SZ; errors are ignored. Nothing without a bound key.
    void Save();

private:
    struct SEntry {
        CString strText;
        BOOL bPresent;
    };
    // h = h * 33 + byte over the name.
    struct SNameHash {
        size_t operator()(const std::string& strName) const;
    };

    void ResetKey();
    // Adds every value of the open key hKey.
    void ReadValues(HKEY hKey);

    std::unordered_map<std::string, SEntry, SNameHash> m_map;
    HKEY m_hKey;
    HKEY m_hRootKey;
    CString m_strSubKey;
};
