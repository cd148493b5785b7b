#include "moniker/CredentialStore.h"

#include "moniker/Base64.h"
#include "moniker/VP_FileStream.h"

#include <platform/dpapi.h>
#include <platform/files.h>
#include <platform/kernel.h>

#include <vector>

namespace {

constexpr char kFileName[] = "Sitepass.vlx";
// The largest file the form can give (999 records of three 999-character
// texts); a larger file is not ours and is not read.
constexpr DWORD kMaxFileSize = 3 + SITEPASS_MAX_RECORDS * (3 * (3 + SITEPASS_MAX_TEXT) + 3 + 2);
// A protected password: this prefix, then the Base64 of its protected blob.
constexpr std::string_view kProtectedPrefix = "{vxdp1}";

std::string DefaultPath() {
    char szFolder[MAX_PATH];
    const DWORD dwLength = VxGetUserDataPathA(sizeof szFolder, szFolder);
    if (dwLength == 0 || dwLength >= sizeof szFolder)
        return {};
    return std::string(szFolder, dwLength) + kFileName;
}

// What binds a password to its record: the key and the user name.
std::string EntropyOf(const std::string& strKey, const std::string& strUser) {
    return strKey + '\n' + strUser;
}

DATA_BLOB BlobOf(const std::string& text) {
    return DATA_BLOB{static_cast<DWORD>(text.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
}

// The stored form of a password, or nothing when it cannot be protected.
bool ProtectPassword(const std::string& strKey, const std::string& strUser, const std::string& strPassword,
                     std::string& strStored) {
    const std::string strEntropy = EntropyOf(strKey, strUser);
    DATA_BLOB in = BlobOf(strPassword), entropy = BlobOf(strEntropy), out{0, nullptr};
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    CBase64 codec;
    strStored = std::string(kProtectedPrefix) + codec.Encode(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// The password of a stored field: a protected one opened, one of an older
// file (in the clear) as it is.
std::string OpenPassword(const std::string& strKey, const std::string& strUser,
                         const std::string& strStored) {
    if (strStored.compare(0, kProtectedPrefix.size(), kProtectedPrefix) != 0)
        return strStored;
    const char* pszEncoded = strStored.c_str() + kProtectedPrefix.size();
    std::vector<BYTE> blob(CBase64::MaxDecodedSize(strStored.size() - kProtectedPrefix.size()) + 1);
    CBase64 codec;
    const size_t cbBlob = codec.Decode(pszEncoded, blob.data(), blob.size());
    const std::string strEntropy = EntropyOf(strKey, strUser);
    DATA_BLOB in{static_cast<DWORD>(cbBlob), blob.data()}, entropy = BlobOf(strEntropy), out{0, nullptr};
    if (cbBlob == 0 ||
        !CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return strStored; // not ours after all: a password that looks so
    std::string strPassword(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return strPassword;
}

} // namespace

CCredentialStore::CCredentialStore() : CCredentialStore(DefaultPath()) {}

CCredentialStore::CCredentialStore(std::string strPath) : m_strPath(std::move(strPath)) {
    Load();
}

CCredentialStore::~CCredentialStore() {
    Save();
}

void CCredentialStore::Load() {
    if (m_strPath.empty())
        return;
    std::string bytes;
    try {
        VP_FileStream file;
        file.Open(m_strPath.c_str(), VP_FileStream::MODE_READ_WRITE);
        char buffer[4096];
        for (DWORD cbRead; (cbRead = file.Read(buffer, sizeof buffer)) > 0;) {
            if (bytes.size() + cbRead > kMaxFileSize)
                return;
            bytes.append(buffer, cbRead);
        }
    } catch (const CCacheExcep&) {
        return;
    }
    std::vector<SSitepassRecord> records;
    ParseSitepassFile(bytes, records); // the records before a fault are kept
    for (const SSitepassRecord& record : records)
        m_records[record.strKey] = {record.strUser,
                                    OpenPassword(record.strKey, record.strUser, record.strPassword)};
}

HRESULT CCredentialStore::Save() {
    if (m_strPath.empty())
        return E_FAIL;
    std::vector<SSitepassRecord> records;
    for (const auto& [strKey, credential] : m_records) {
        SSitepassRecord record{strKey, credential.strUser, {}};
        if (!ProtectPassword(strKey, credential.strUser, credential.strPassword, record.strPassword))
            return E_FAIL;
        records.push_back(std::move(record));
    }
    const std::string bytes = FormatSitepassFile(records);
    if (bytes.empty())
        return E_UNEXPECTED; // Set keeps every text within the form
    // A new file of its own beside the old (two processes may save at once),
    // renamed over it once whole.
    const std::string strFolder = m_strPath.substr(0, m_strPath.find_last_of('/') + 1);
    char szTemp[MAX_PATH];
    if (GetTempFileNameA(strFolder.empty() ? "." : strFolder.c_str(), "sit", 0, szTemp) == 0)
        return E_FAIL;
    const std::string strTemp = szTemp;
    try {
        VP_FileStream file;
        file.Open(strTemp.c_str(), VP_FileStream::MODE_WRITE);
        file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
        file.Flush();
        file.Close();
    } catch (const CCacheExcep&) {
        DeleteFileA(strTemp.c_str());
        return E_FAIL;
    }
    if (!MoveFileExA(strTemp.c_str(), m_strPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(strTemp.c_str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CCredentialStore::Lookup(const std::string& strKey, std::string& strUser,
                                 std::string& strPassword) const {
    const auto found = m_records.find(strKey);
    if (found != m_records.end()) {
        strUser = found->second.strUser;
        strPassword = found->second.strPassword;
    }
    return S_OK;
}

HRESULT CCredentialStore::Set(const std::string& strKey, const std::string& strUser,
                              const std::string& strPassword, BOOL bSave) {
    if (!bSave) {
        m_records.erase(strKey);
        return S_OK;
    }
    // The password's stored form is what must fit the file.
    std::string strStored;
    if (strKey.size() > SITEPASS_MAX_TEXT || strUser.size() > SITEPASS_MAX_TEXT ||
        !ProtectPassword(strKey, strUser, strPassword, strStored) || strStored.size() > SITEPASS_MAX_TEXT)
        return E_INVALIDARG;
    if (!m_records.count(strKey) && m_records.size() >= SITEPASS_MAX_RECORDS)
        return E_INVALIDARG;
    m_records[strKey] = {strUser, strPassword};
    return S_OK;
}
