/*
 * Keeps a registry key's values in a hash map and writes them back in one go. Load binds the key
 * and fills the map, edits touch only the map, and Save or the destructor carries them to the
 * registry. Deletion is a mark on the entry, not a removal, because Save needs the name to delete
 * the stored value.
 */
#include "runtime/RegStringMap.h"

#include <cstring>

namespace {

constexpr size_t kInitialBuckets = 17;
// The enumeration buffers: a longer name or data ends the loading.
constexpr DWORD kNameBuffer = 256;
constexpr DWORD kDataBuffer = 256;

} // namespace

// Overflow simply wraps, as size_t is unsigned. "ab" gives 97 * 33 + 98 = 3299.
size_t CRegStringMap::SNameHash::operator()(const std::string& strName) const {
    size_t h = 0;
    for (unsigned char c : strName)
        h = h * 33 + c;
    return h;
}

CRegStringMap::CRegStringMap() : m_map(kInitialBuckets), m_hKey(nullptr), m_hRootKey(nullptr) {
    ResetKey();
}

CRegStringMap::~CRegStringMap() {
    // Save must come first: it does nothing once ResetKey has cleared the handle.
    Save();
    ResetKey();
}

// Drops the binding without saving. The entries stay, so a second Load adds to them and the next
// Save writes them all to the newly bound key.
void CRegStringMap::ResetKey() {
    if (m_hKey)
        RegCloseKey(m_hKey);
    m_hKey = nullptr;
    m_hRootKey = nullptr;
    m_strSubKey.Empty();
}

BOOL CRegStringMap::Load(HKEY hRootKey, LPCSTR pszSubKey) {
    ResetKey();
    m_hRootKey = hRootKey;
    m_strSubKey = pszSubKey;
    if (RegOpenKeyExA(hRootKey, pszSubKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &m_hKey) != ERROR_SUCCESS) {
        m_hKey = nullptr;
        if (RegCreateKeyA(hRootKey, pszSubKey, &m_hKey) != ERROR_SUCCESS) {
            m_hKey = nullptr;
            return FALSE;
        }
        return TRUE;
    }
    ReadValues(m_hKey);
    return TRUE;
}

BOOL CRegStringMap::LoadReadOnly(HKEY hRootKey, LPCSTR pszSubKey) {
    ResetKey();
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(hRootKey, pszSubKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return FALSE;
    ReadValues(hKey);
    RegCloseKey(hKey);
    return TRUE;
}

// Values replace entries of the same name and make them present again. The loop ends at the first
// error, which is also how the end of the list is reported.
void CRegStringMap::ReadValues(HKEY hKey) {
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[kNameBuffer];
        BYTE data[kDataBuffer];
        // Both sizes are reset for each value because the call overwrites them with the lengths it
        // returned.
        DWORD cchName = kNameBuffer, cbData = kDataBuffer, dwType = 0;
        if (RegEnumValueA(hKey, dwIndex, szName, &cchName, nullptr, &dwType, data, &cbData) != ERROR_SUCCESS)
            break;
        // Registry data need not end in a NUL, so the scan is bounded by cbData.
        const auto* pchText = reinterpret_cast<const char*>(data);
        SetAt(CString(szName), CString(pchText, static_cast<int>(strnlen(pchText, cbData))));
    }
}

BOOL CRegStringMap::Lookup(LPCSTR pszName, CString& strText) const {
    const auto it = m_map.find(pszName ? pszName : "");
    if (it == m_map.end() || !it->second.bPresent)
        return FALSE;
    strText = it->second.strText;
    return TRUE;
}

void CRegStringMap::SetAt(LPCSTR pszName, LPCSTR pszText) {
    m_map[pszName ? pszName : ""] = {CString(pszText), TRUE};
}

void CRegStringMap::SetAt(const CString& strName, const CString& strText) {
    m_map[strName.str()] = {strText, TRUE};
}

BOOL CRegStringMap::LookupEntry(LPCSTR pszName, CString& strText, BOOL& bPresent) const {
    const auto it = m_map.find(pszName ? pszName : "");
    if (it == m_map.end())
        return FALSE;
    strText = it->second.strText;
    bPresent = it->second.bPresent;
    return TRUE;
}

std::vector<std::pair<CString, CString>> CRegStringMap::GetPresentEntries() const {
    std::vector<std::pair<CString, CString>> entries;
    for (const auto& [strName, entry] : m_map)
        if (entry.bPresent)
            entries.emplace_back(CString(strName), entry.strText);
    return entries;
}

// The entry keeps its text, which LookupEntry can still return, and a later SetAt of the same name
// makes it present again.
BOOL CRegStringMap::MarkForDeletion(LPCSTR pszName) {
    const auto it = m_map.find(pszName ? pszName : "");
    if (it == m_map.end())
        return FALSE;
    it->second.bPresent = FALSE;
    return TRUE;
}

void CRegStringMap::ClearAll() {
    for (auto& [strName, entry] : m_map)
        entry.bPresent = FALSE;
}

// Deletions go first: the registry's names ignore letter case, so a cleared
// entry may name the same value as a present one.
void CRegStringMap::Save() {
    if (!m_hKey)
        return;
    // With "Port" marked and "port" present, the reverse order would delete the value just
    // written.
    for (const auto& [strName, entry] : m_map)
        if (!entry.bPresent)
            RegDeleteValueA(m_hKey, strName.c_str());
    for (const auto& [strName, entry] : m_map)
        if (entry.bPresent)
            RegSetValueExA(m_hKey, strName.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(entry.strText.GetString()),
                           static_cast<DWORD>(entry.strText.GetLength() + 1));
}
