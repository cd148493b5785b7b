// BSTR texts: a 4-byte byte count, the characters, and a NUL character, in
// one block of task memory so that any module may free what another made.
#include <platform/automation.h>

#include <cstring>
#include <limits>

namespace {

using Prefix = uint32_t;

// The block's start from the text's address.
Prefix* Header(BSTR text) {
    return reinterpret_cast<Prefix*>(reinterpret_cast<BYTE*>(text) - sizeof(Prefix));
}

// A text of `bytes` bytes (an odd count is kept as it is), copied from source
// when given and zero otherwise; NULL when memory runs out or the count does
// not fit in the prefix.
BSTR Allocate(const void* source, size_t bytes) {
    if (bytes > std::numeric_limits<Prefix>::max() - sizeof(Prefix) - 2 * sizeof(OLECHAR))
        return nullptr;
    // Two NUL bytes after an odd count still end on a whole NUL character.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(Prefix) + bytes + 2 * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const auto count = static_cast<Prefix>(bytes);
    std::memcpy(block, &count, sizeof count);
    BYTE* text = block + sizeof(Prefix);
    if (source)
        std::memcpy(text, source, bytes);
    else
        std::memset(text, 0, bytes);
    std::memset(text + bytes, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(text);
}

size_t Length(const OLECHAR* psz) {
    size_t n = 0;
    while (psz[n])
        ++n;
    return n;
}

} // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    return psz ? Allocate(psz, Length(psz) * sizeof(OLECHAR)) : nullptr;
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    return Allocate(strIn, size_t{ui} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return Allocate(psz, len);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr)
        return FALSE;
    BSTR replacement = SysAllocStringLen(psz, len);
    if (!replacement)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = replacement;
    return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!psz) {
        if (!pbstr)
            return FALSE;
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(Length(psz)));
}

void SysFreeString(BSTR bstrString) {
    if (bstrString)
        CoTaskMemFree(Header(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr)
        return 0;
    Prefix count;
    std::memcpy(&count, Header(bstr), sizeof count);
    return count;
}

UINT SysStringLen(BSTR pbstr) {
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
