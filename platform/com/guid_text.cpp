// GUIDs as text in the registry form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
#include <platform/com.h>

#include <array>
#include <cstring>
#include <optional>

namespace {

// CHARS_IN_GUID counts the NUL too, so this is 38: the index of the NUL, with the closing brace
// just before it.
constexpr int kTextLength = CHARS_IN_GUID - 1;

// The bytes of a GUID in text order: Data1, Data2, Data3 big-endian as
// written, then Data4 as stored.
std::array<uint8_t, 16> TextOrderBytes(REFGUID g) {
    std::array<uint8_t, 16> b{};
    // The shifts are 24, 16, 8 and 0, so 0x6A3F0F10 gives 6A 3F 0F 10 whatever the machine's byte
    // order.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(g.Data1 >> (24 - 8 * i));
    b[4] = static_cast<uint8_t>(g.Data2 >> 8);
    b[5] = static_cast<uint8_t>(g.Data2);
    b[6] = static_cast<uint8_t>(g.Data3 >> 8);
    b[7] = static_cast<uint8_t>(g.Data3);
    std::memcpy(&b[8], g.Data4, 8);
    return b;
}

// Where each byte's two hexadecimal digits start in the text.
constexpr std::array<int, 16> kDigitOffsets = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

// Takes digits of either case, though StringFromGUID2 writes capitals only. -1 marks any other
// character, which ParseGuid detects by its sign.
int HexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

std::optional<GUID> ParseGuid(LPCOLESTR text) {
    if (!text)
        return std::nullopt;
    // Looking for an early NUL first keeps the fixed offsets read below inside the text. A shorter
    // text fails here, a longer one at the NUL test that follows.
    for (int i = 0; i < kTextLength; ++i)
        if (text[i] == 0)
            return std::nullopt;
    if (text[kTextLength] != 0 || text[0] != u'{' || text[kTextLength - 1] != u'}')
        return std::nullopt;
    for (int dash : {9, 14, 19, 24})
        if (text[dash] != u'-')
            return std::nullopt;
    std::array<uint8_t, 16> b{};
    for (size_t i = 0; i < b.size(); ++i) {
        // For i = 4 the offset is 10, so the characters at 10 and 11 form the high byte of Data2:
        // '4' and 'C' give 4 << 4 | 12 = 0x4C.
        const int hi = HexValue(text[kDigitOffsets[i]]), lo = HexValue(text[kDigitOffsets[i] + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        b[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    GUID g{};
    // Widened before shifting, since a byte would otherwise become a signed int and a shift by 24
    // could reach its sign bit.
    g.Data1 = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
              static_cast<uint32_t>(b[2]) << 8 | b[3];
    g.Data2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
    g.Data3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
    std::memcpy(g.Data4, &b[8], 8);
    return g;
}

// On success the caller owns the text and frees it with CoTaskMemFree.
HRESULT AllocText(REFGUID g, LPOLESTR* out) {
    if (!out)
        return E_INVALIDARG;
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(CHARS_IN_GUID * sizeof(OLECHAR)));
    if (!*out)
        return E_OUTOFMEMORY;
    StringFromGUID2(g, *out, CHARS_IN_GUID);
    return S_OK;
}

// The failure code is all that differs between class and interface identifiers. A text that does
// not parse, or a null one, still sets *out, to GUID_NULL.
HRESULT FromText(LPCOLESTR text, GUID* out, HRESULT failure) {
    if (!out)
        return E_INVALIDARG;
    const std::optional<GUID> g = ParseGuid(text);
    *out = g.value_or(GUID_NULL);
    return g ? NOERROR : failure;
}

} // namespace

// Returns the characters written including the NUL, or 0 with the buffer untouched when it cannot
// hold them all.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < CHARS_IN_GUID)
        return 0;
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const std::array<uint8_t, 16> b = TextOrderBytes(rguid);
    // Dashes go everywhere first. The braces and digits then overwrite all but positions 9, 14, 19
    // and 24, the same ones ParseGuid checks.
    for (int i = 0; i < kTextLength; ++i)
        lpsz[i] = u'-';
    lpsz[0] = u'{';
    lpsz[kTextLength - 1] = u'}';
    lpsz[kTextLength] = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        lpsz[kDigitOffsets[i]] = kDigits[b[i] >> 4];
        lpsz[kDigitOffsets[i] + 1] = kDigits[b[i] & 0xF];
    }
    return CHARS_IN_GUID;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    return AllocText(rclsid, lplpsz);
}

HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz) {
    return AllocText(riid, lplpsz);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    return FromText(lpsz, pclsid, CO_E_CLASSSTRING);
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    return FromText(lpsz, lpiid, E_INVALIDARG);
}
