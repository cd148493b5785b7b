/*
 * Converts between UTF-8 bytes and UTF-16 units one code point at a time, with a char32_t as the
 * value in between. AnsiToWide calls DecodeUtf8 until the bytes run out and splits values from
 * 0x10000 up into surrogate pairs. WideToAnsi joins such pairs again and hands each code point to
 * AppendUtf8. Both put kReplacement where the input is malformed and go on, so a caller gets no
 * error to check.
 */
#include "runtime/WideText.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The shift binds tighter than the |, so U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
        // 0xA9.
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point starting at text[i]; advances i past it.
char32_t DecodeUtf8(const std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        extra = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
        extra = 2;
    else if (lead >= 0xF0 && lead <= 0xF4)
        extra = 3;
    else
        return kReplacement;
    // Keeps the payload bits of the lead: the mask is 0x1F for one extra byte, 0x0F for two and
    // 0x07 for three.
    char32_t cp = lead & (0x3F >> extra);
    const size_t start = i;
    for (; extra > 0; --extra, ++i) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Only the lead is given up, so the bytes after it are decoded afresh: E2 41 yields
            // U+FFFD and then 'A'.
            i = start;
            return kReplacement;
        }
        cp = cp << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode.
    const size_t length = i - start + 1;
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        // The continuation bytes are then read as leads and refused one by one, so ED A0 80
        // (surrogate D800) becomes three U+FFFD.
        i = start;
        return kReplacement;
    }
    return cp;
}

} // namespace

std::u16string AnsiToWide(const char* pszText) {
    const std::string_view text = pszText ? pszText : "";
    std::u16string wide;
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = DecodeUtf8(text, i);
        if (cp >= 0x10000) {
            // For U+1F600 the rest is 0xF600: its upper ten bits 0x3D give D83D, its lower ten
            // 0x200 give DE00.
            wide += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(cp);
        }
    }
    return wide;
}

CString WideToAnsi(const WCHAR* pwchText, size_t cch) {
    std::string text;
    for (size_t i = 0; pwchText && i < cch && pwchText[i]; ++i) {
        char32_t cp = pwchText[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < cch && pwchText[i + 1] >= 0xDC00 &&
            pwchText[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (pwchText[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = kReplacement;
        AppendUtf8(text, cp);
    }
    return CString(std::move(text));
}
