/*
 * Reads the registered codec engines from the registry into one process-wide table and answers
 * lookups on it. EnsureCodecTable opens the codec key and has ReadEngine turn each subkey into an
 * entry, with ReadTypes filling its two type lists. The finished table is published through an
 * atomic flag, after which the lookups read it without the lock. Before that they see an empty
 * table, so a caller must build first to get real answers.
 */
#include "runtime/CodecTable.h"

#include "runtime/GuidText.h"
#include "runtime/ScopedLock.h"

#include <platform/registry.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

namespace {

const char kCodecKey[] = "SOFTWARE\\Torlesk\\CODEC\\";
// The same value name is read under the universal engine's subkey and under the type subkeys.
const char kFlagsValue[] = "Developer Defined Internal Flags";
// 1: the engine is lossy (CODEC_INFO::dwLossy).
const char kLossyValue[] = "Lossy";
const char kTypeValue[] = "Developer Defined Internal Type";

// Room for a class identifier in braces, which has 38 characters, and its terminator.
constexpr DWORD kClsidNameSize = 40;
// Must not exceed the size of CODEC_TYPE_INFO::szName, because ReadTypes copies up to this many
// bytes into it.
constexpr DWORD kTypeNameSize = 16;
constexpr size_t kMaxMatchedText = 127;

struct CodecTableState {
    CCritSec lock; // the codec table lock: held while the table is built
    // Set with release order after the table is in place and read with acquire order, so a thread
    // that sees true also sees the complete table.
    std::atomic<bool> built = false;
    std::vector<CODEC_INFO> table;
};

// A local static is constructed on first use and by one thread alone, so the table can be asked
// for during static initialisation too.
CodecTableState& State() {
    static CodecTableState state;
    return state;
}

// Closes a key when it goes out of scope.
class CRegKey {
public:
    CRegKey() = default;
    // Two copies would close the same handle twice.
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() {
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    // Call it once per object: a second success would overwrite the first handle without closing
    // it.
    bool Open(HKEY hParent, const char* pszSubKey) {
        return RegOpenKeyExA(hParent, pszSubKey, 0, KEY_READ, &m_hKey) == ERROR_SUCCESS;
    }
    operator HKEY() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// A value of at most 4 bytes, zero-extended; the fallback when it is missing
// or larger.
DWORD ReadSmallValue(HKEY hKey, const char* pszName, DWORD dwFallback) {
    // The buffer starts as zeros, so a shorter value leaves its high bytes at 0: the two bytes 05
    // 01 read as 0x0105, which is 261. A longer value makes the query fail and gives the fallback.
    // The registry type of the value is not looked at.
    BYTE data[4] = {};
    DWORD cb = sizeof data;
    if (RegQueryValueExA(hKey, pszName, nullptr, nullptr, data, &cb) != ERROR_SUCCESS)
        return dwFallback;
    return static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
           static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
}

// The separate success flag tells a key without subkeys from a query that failed; the count is 0
// in both cases.
DWORD SubKeyCount(HKEY hKey, bool* pOk) {
    DWORD count = 0;
    *pOk = RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    return count;
}

// Looks at no more than nMax bytes, so a text of that length needs no terminator within them.
std::string Lowered(const char* pszText, size_t nMax) {
    std::string text(pszText, strnlen(pszText, nMax));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The type subkeys of one engine. A name that cannot be enumerated (longer
// than 15 characters) is left out: an empty fragment would match any text.
std::vector<CODEC_TYPE_INFO> ReadTypes(HKEY hEngine, const char* pszKey) {
    std::vector<CODEC_TYPE_INFO> types;
    CRegKey key;
    if (!key.Open(hEngine, pszKey))
        return types;
    bool ok = false;
    const DWORD count = SubKeyCount(key, &ok);
    for (DWORD i = 0; ok && i < count; ++i) {
        char name[kTypeNameSize] = {};
        // On entry the count includes the terminator, on return it does not, so it has to be set
        // again for each name.
        DWORD cch = kTypeNameSize;
        if (RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            cch == 0)
            continue;
        // These defaults, code -1 and no flags, stay when the type's own subkey cannot be opened;
        // the name alone still makes an entry.
        CODEC_TYPE_INFO info{-1, {}, 0};
        const std::string lowered = Lowered(name, kTypeNameSize - 1);
        // At most 15 characters and the terminator, which just fills szName.
        std::memcpy(info.szName, lowered.c_str(), lowered.size() + 1);
        CRegKey typeKey;
        if (typeKey.Open(key, name)) {
            info.nType = static_cast<INT>(ReadSmallValue(typeKey, kTypeValue, static_cast<DWORD>(-1)));
            info.dwFlags = ReadSmallValue(typeKey, kFlagsValue, 0);
        }
        types.push_back(info);
    }
    return types;
}

// A subkey that cannot be read still yields an entry, zeroed or partly filled, so the table has as
// many entries as the key has subkeys. The lookups by number and by identifier pass over those
// with GUID_NULL.
CODEC_INFO ReadEngine(HKEY hCodecs, DWORD dwIndex) {
    CODEC_INFO info{};
    char name[kClsidNameSize] = {};
    DWORD cch = kClsidNameSize;
    if (RegEnumKeyExA(hCodecs, dwIndex, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return info;
    GuidFromRegistryText(name, &info.clsid);
    CRegKey engine;
    if (!engine.Open(hCodecs, name))
        return info;
    info.dwCodecID = ReadSmallValue(engine, "CodecID", 0);
    info.dwLossy = ReadSmallValue(engine, kLossyValue, 0) ? 1 : 0;
    CRegKey universal;
    // The presence of this subkey marks a universal engine; its flags value is optional.
    if (universal.Open(engine, "Implemented Universal Engine")) {
        info.dwUniversal = 1;
        info.dwUniversalFlags = ReadSmallValue(universal, kFlagsValue, 0);
    }
    info.MimeTypes = ReadTypes(engine, "Implemented MIME Types");
    info.ExtensionTypes = ReadTypes(engine, "Implemented Extension Types");
    return info;
}

// Searches for the registered fragment inside the given text, not the other way round: the
// fragment "jpeg" fits "image/jpeg; q=1". The first fitting entry wins, so the registry order
// decides between overlapping fragments. The outputs stay untouched when nothing fits.
bool MatchText(const std::vector<CODEC_TYPE_INFO>& types, const char* pszText, INT* pnType, DWORD* pdwFlags) {
    if (!pszText)
        return false;
    const std::string text = Lowered(pszText, kMaxMatchedText);
    for (const CODEC_TYPE_INFO& type : types) {
        if (text.find(type.szName) != std::string::npos) {
            *pnType = type.nType;
            *pdwFlags = type.dwFlags;
            return true;
        }
    }
    return false;
}

} // namespace

HRESULT EnsureCodecTable() {
    CodecTableState& state = State();
    if (state.built.load(std::memory_order_acquire))
        return S_OK;
    CScopedLock lock(state.lock);
    // Another thread may have built the table while this one waited. Relaxed order is enough
    // because the lock already orders the two threads.
    if (state.built.load(std::memory_order_relaxed))
        return S_OK;

    CRegKey codecs;
    if (!codecs.Open(HKEY_LOCAL_MACHINE, kCodecKey))
        return CO_E_CLSREG_INCONSISTENT;
    bool ok = false;
    const DWORD count = SubKeyCount(codecs, &ok);
    if (!ok)
        return CO_E_CLSREG_INCONSISTENT;
    if (count == 0)
        return E_FAIL;
    // Filled locally and moved into the shared state at the end, so an exception on the way leaves
    // the state unbuilt and a later call can start over.
    std::vector<CODEC_INFO> table;
    table.reserve(count);
    for (DWORD i = 0; i < count; ++i)
        table.push_back(ReadEngine(codecs, i));
    state.table = std::move(table);
    state.built.store(true, std::memory_order_release);
    return S_OK;
}

const std::vector<CODEC_INFO>& GetCodecTable() {
    static const std::vector<CODEC_INFO> empty;
    return State().built.load(std::memory_order_acquire) ? State().table : empty;
}

HRESULT FindCodecById(DWORD dwCodecID, CLSID* pClsid) {
    for (const CODEC_INFO& info : GetCodecTable()) {
        // A subkey with a malformed name has GUID_NULL and could not be loaded, so the search goes
        // on to the next engine with the same number.
        if (info.dwCodecID == dwCodecID && info.clsid != GUID_NULL) {
            *pClsid = info.clsid;
            return S_OK;
        }
    }
    return E_FAIL;
}

const CODEC_INFO* FindCodecEntry(REFCLSID clsid) {
    // Malformed subkeys carry GUID_NULL in the table; without this test the null identifier would
    // count as registered.
    if (clsid == GUID_NULL)
        return nullptr;
    for (const CODEC_INFO& info : GetCodecTable())
        if (info.clsid == clsid)
            return &info;
    return nullptr;
}

BOOL IsRegisteredCodec(REFCLSID clsid) {
    return FindCodecEntry(clsid) ? TRUE : FALSE;
}

std::vector<CLSID> GetLosslessCodecs() {
    std::vector<CLSID> codecs;
    for (const CODEC_INFO& info : GetCodecTable())
        if (!info.dwLossy && info.clsid != GUID_NULL)
            codecs.push_back(info.clsid);
    return codecs;
}

bool MatchCodecType(const CODEC_INFO& info, INT nType, DWORD* pdwFlags) {
    // Takes the addresses of the two lists so that they are not copied. The flags come from the
    // first entry with the code, so an extension entry hides a MIME entry with the same code.
    for (const auto* types : {&info.ExtensionTypes, &info.MimeTypes}) {
        for (const CODEC_TYPE_INFO& type : *types) {
            if (type.nType == nType) {
                *pdwFlags = type.dwFlags;
                return true;
            }
        }
    }
    return false;
}

bool MatchCodecMimeType(const CODEC_INFO& info, const char* pszMimeType, INT* pnType, DWORD* pdwFlags) {
    return MatchText(info.MimeTypes, pszMimeType, pnType, pdwFlags);
}

bool MatchCodecExtension(const CODEC_INFO& info, const char* pszExtension, INT* pnType, DWORD* pdwFlags) {
    return MatchText(info.ExtensionTypes, pszExtension, pnType, pdwFlags);
}
