/*
 * Converts bytes to Base64 text and back. Both directions rest on kAlphabet: Encode indexes it,
 * and Decode uses the reverse table built from it at compile time, so they cannot disagree. Decode
 * writes only to the caller's buffer, while Encode keeps its text in the object.
 */
#include "moniker/Base64.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr signed char kNotInAlphabet = -1;

constexpr std::array<signed char, 256> MakeValues() {
    std::array<signed char, 256> values{};
    for (auto& v : values)
        v = kNotInAlphabet;
    // Stops at 64 so that the literal's closing NUL stays outside the alphabet.
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return values;
}
constexpr std::array<signed char, 256> kValues = MakeValues();

} // namespace

size_t CBase64::Decode(const char* pszText, BYTE* pBuffer, size_t cbBuffer) {
    if (pBuffer && cbBuffer)
        std::memset(pBuffer, 0, cbBuffer);
    if (!pszText || !pBuffer)
        return 0;
    const size_t cchText = std::strlen(pszText);
    if (cchText == 0 || cchText % 4 != 0)
        return 0;
    // One or two "=" may end the last group, nothing else may follow them.
    size_t cchPadding = 0;
    // The length is at least 4 here, so the index stays in range. A third "=" is left among the
    // data, where the table refuses it.
    while (cchPadding < 2 && pszText[cchText - 1 - cchPadding] == '=')
        ++cchPadding;
    const size_t cchData = cchText - cchPadding;
    // Rounds down to whole bytes: "TWE=" has 3 data characters, 18 bits, hence 2 bytes and 2 bits
    // over.
    const size_t cbDecoded = cchData * 6 / 8;
    if (cbDecoded > cbBuffer)
        return 0;

    uint32_t dwBits = 0;
    int nBits = 0;
    size_t cbOut = 0;
    for (size_t i = 0; i < cchData; ++i) {
        const signed char value = kValues[static_cast<unsigned char>(pszText[i])];
        // Stopping early leaves cbOut short of cbDecoded, which the check after the loop turns
        // into a refusal.
        if (value == kNotInAlphabet)
            break;
        dwBits = (dwBits << 6) | static_cast<uint32_t>(value);
        nBits += 6;
        if (nBits >= 8) {
            nBits -= 8;
            pBuffer[cbOut++] = static_cast<BYTE>(dwBits >> nBits);
            // Keeps just the bits not yet written out, so that after the loop dwBits holds the
            // left-over padding bits alone.
            dwBits &= (1u << nBits) - 1;
        }
    }
    // A canonical encoding leaves only zero bits over; a refused text leaves
    // nothing of what was decoded before the fault.
    if (cbOut != cbDecoded || dwBits != 0) {
        std::memset(pBuffer, 0, cbBuffer);
        return 0;
    }
    return cbOut;
}

const char* CBase64::Encode(const BYTE* pData, size_t cbData) {
    m_strOutput.clear();
    // Rounds up to whole groups: 4 bytes need 8 characters.
    m_strOutput.reserve((cbData + 2) / 3 * 4);
    for (size_t i = 0; i < cbData; i += 3) {
        // Bytes lacking in the last group count as zero bits and show as "=": the single byte 0x4D
        // becomes "TQ==".
        const size_t cbGroup = cbData - i < 3 ? cbData - i : 3;
        uint32_t dwGroup = static_cast<uint32_t>(pData[i]) << 16;
        if (cbGroup > 1)
            dwGroup |= static_cast<uint32_t>(pData[i + 1]) << 8;
        if (cbGroup > 2)
            dwGroup |= pData[i + 2];
        m_strOutput += kAlphabet[(dwGroup >> 18) & 63];
        m_strOutput += kAlphabet[(dwGroup >> 12) & 63];
        m_strOutput += cbGroup > 1 ? kAlphabet[(dwGroup >> 6) & 63] : '=';
        m_strOutput += cbGroup > 2 ? kAlphabet[dwGroup & 63] : '=';
    }
    return m_strOutput.c_str();
}
