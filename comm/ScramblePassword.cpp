/*
 * XORs a text with a repeating key; a null or empty key leaves the text unchanged.
 */
#include "comm/ScramblePassword.h"

#include <cstring>

CString ScramblePassword(const char* pszText, const char* pszKey) {
    CString sText(pszText);
    ScramblePasswordInPlace(sText, pszKey);
    return sText;
}

void ScramblePasswordInPlace(CString& sText, const char* pszKey) {
    const size_t cchKey = pszKey ? std::strlen(pszKey) : 0;
    if (cchKey == 0)
        return;
    char* pch = sText.GetBuffer();
    const int cch = sText.GetLength();
    for (int i = 0; i < cch; ++i) {
        const char k = pszKey[static_cast<size_t>(i) % cchKey];
        // Equal characters would XOR to 0, the string's terminator, so they stay: with key 'A',
        // 'A' stays and 'C' becomes 0x02.
        if (pch[i] != k)
            pch[i] = static_cast<char>(pch[i] ^ k);
    }
}
