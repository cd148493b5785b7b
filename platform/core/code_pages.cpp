// UTF-16 and UTF-8, the wide and narrow texts of the platform.
#include <platform/code_pages.h>

#include <cstring>
#include <optional>

namespace {

// A lenient decode puts U+FFFD in place of each unit or byte it cannot read. It takes one UTF-16
// unit, or the three bytes EF BF BD in UTF-8.
constexpr char32_t kReplacement = 0xFFFD;

// The code points of UTF-16 text; nothing when strict and ill-formed.
std::optional<std::u32string> Decode16(std::u16string_view wide, bool strict) {
    std::u32string points;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        // The bound is tested before wide[i + 1] is read, so a high surrogate at the very end
        // counts as a lone one.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            points += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            // The low half is used up here; without this step the next round would take it for a
            // lone surrogate.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (strict)
                return std::nullopt;
            points += kReplacement;
        } else {
            points += unit;
        }
    }
    return points;
}

// The code points of UTF-8 text; nothing when strict and ill-formed.
std::optional<std::u32string> Decode8(std::string_view narrow, bool strict) {
    std::u32string points;
    for (size_t i = 0; i < narrow.size();) {
        // Plain char may be signed, and a negative lead byte would pass the test for ASCII below.
        const auto lead = static_cast<unsigned char>(narrow[i]);
        // The high bits of the lead byte give the length. Length 0 marks a byte that cannot start
        // a sequence: a continuation byte (0x80 to 0xBF) or 0xF8 and above.
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        // The whole sequence must lie inside the text before its further bytes are read; a view
        // has no terminator to stop at.
        bool good = length > 0 && i + static_cast<size_t>(length) <= narrow.size();
        for (int k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(narrow[i + static_cast<size_t>(k)]);
            good = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses a point written longer than it needs (C0 80 gives 0, below the 0x80 of two
        // bytes), surrogates, and values past the last code point (F4 90 80 80 gives 0x110000).
        good =
            good && point >= kSmallest[length] && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
        if (!good) {
            if (strict)
                return std::nullopt;
            points += kReplacement;
            // Only one byte is skipped, so a good character right behind a bad lead survives: E2
            // 41 gives U+FFFD and then "A". A cut-off E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        points += point;
        i += static_cast<size_t>(length);
    }
    return points;
}

// Makes no checks of its own: it relies on both decoders giving only points up to 0x10FFFF and no
// surrogates.
std::string Encode8(const std::u32string& points) {
    std::string narrow;
    for (char32_t p : points) {
        if (p < 0x80) {
            narrow += static_cast<char>(p);
        } else if (p < 0x800) {
            narrow += static_cast<char>(0xC0 | (p >> 6));
            narrow += static_cast<char>(0x80 | (p & 0x3F));
        } else if (p < 0x10000) {
            narrow += static_cast<char>(0xE0 | (p >> 12));
            narrow += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (p & 0x3F));
        } else {
            // Four bytes carry 3 + 6 + 6 + 6 bits: 0x1F600 becomes F0 9F 98 80.
            narrow += static_cast<char>(0xF0 | (p >> 18));
            narrow += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
            narrow += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (p & 0x3F));
        }
    }
    return narrow;
}

std::u16string Encode16(const std::u32string& points) {
    std::u16string wide;
    for (char32_t p : points) {
        if (p < 0x10000) {
            wide += static_cast<char16_t>(p);
        } else {
            // Undoes the sum in Decode16: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits
            // 0x3D give D83D and lower ten 0x200 give DE00.
            wide += static_cast<char16_t>(0xD800 + ((p - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((p - 0x10000) & 0x3FF));
        }
    }
    return wide;
}

// The accepted code pages are all converted as UTF-8; the number makes no difference after this
// check.
bool KnownCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8;
}

// Writes converted text by the rule of both calls.
template <class Char> int GiveOut(const std::basic_string<Char>& text, Char* out, int room) {
    // A room of 0 asks for the size, so it is answered before the null check on out. Sizes count
    // units of Char, not bytes.
    if (room == 0)
        return static_cast<int>(text.size());
    // Text that does not fit is not written in part. No terminator is added either: the output has
    // one only if the input count took it in.
    if (!out || static_cast<size_t>(room) < text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(Char));
    return static_cast<int>(text.size());
}

} // namespace

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR, BOOL* lpUsedDefaultChar) {
    if (!KnownCodePage(CodePage) || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = FALSE;
    // With -1 the terminator is converted and counted too. The count is at least 1 either way, so
    // the result is never empty and a return of 0 means failure.
    const size_t count = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                           : static_cast<size_t>(cchWideChar);
    const auto points =
        Decode16(std::u16string_view(lpWideCharStr, count), (dwFlags & MB_ERR_INVALID_CHARS) != 0);
    if (!points) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return GiveOut(Encode8(*points), lpMultiByteStr, cbMultiByte);
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (!KnownCodePage(CodePage) || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 ||
        cchWideChar < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t count =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const auto points =
        Decode8(std::string_view(lpMultiByteStr, count), (dwFlags & MB_ERR_INVALID_CHARS) != 0);
    if (!points) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return GiveOut(Encode16(*points), lpWideCharStr, cchWideChar);
}

namespace platform {

// A lenient decode returns a value for any input, so the optional can be read unchecked; WideText
// relies on the same.
std::string NarrowText(std::u16string_view wide) {
    return Encode8(*Decode16(wide, false));
}

std::u16string WideText(std::string_view narrow) {
    return Encode16(*Decode8(narrow, false));
}

} // namespace platform
