/*
 * Holds text in one std::string and offers searching, slicing, trimming, tokenizing and
 * printf-style formatting on it. Positions and lengths are int byte counts: the private helpers
 * turn them into std::string offsets and turn a failed search into -1 or a fallback. Slices return
 * new strings, while the Make, Trim, Replace and Format families change the object in place. Code
 * that writes through GetBuffer must call ReleaseBuffer afterwards, because until then the length
 * is that of the buffer and not of the text.
 */
#pragma once

// CString: the narrow (ANSI code page, here UTF-8) string class of the
// application framework, over std::string. Comparisons are byte-wise; the
// NoCase forms fold ASCII letters only.

#include <platform/types.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    // Copies exactly nLength bytes, embedded NULs included, so pch must have that many readable; a
    // negative length gives an empty string.
    CString(const char* pch, int nLength)
        : m_str(pch ? std::string(pch, static_cast<size_t>(std::max(nLength, 0))) : "") {}
    CString(char ch, int nRepeat = 1) : m_str(static_cast<size_t>(std::max(nRepeat, 0)), ch) {}
    CString(std::string s) : m_str(std::move(s)) {}
    CString(std::string_view s) : m_str(s) {}

    // Counts bytes, so a character that takes two bytes in UTF-8 adds 2.
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const char* GetString() const { return m_str.c_str(); }
    // The pointer belongs to this object and is good only until the string is changed or
    // destroyed.
    operator const char*() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }

    // at() throws std::out_of_range for an index at or past the length; a negative index becomes a
    // huge size_t and throws too.
    char GetAt(int i) const { return m_str.at(static_cast<size_t>(i)); }
    void SetAt(int i, char ch) { m_str.at(static_cast<size_t>(i)) = ch; }
    char operator[](int i) const { return GetAt(i); }

    CString& operator=(const char* psz) {
        m_str = psz ? psz : "";
        return *this;
    }
    CString& operator+=(const CString& s) {
        m_str += s.m_str;
        return *this;
    }
    CString& operator+=(const char* psz) {
        m_str += psz ? psz : "";
        return *this;
    }
    CString& operator+=(char ch) {
        m_str += ch;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend CString operator+(const char* a, const CString& b) { return CString(a) += b; }
    friend CString operator+(CString a, char b) { return a += b; }

    // Compares the full length, embedded NULs included, whereas Compare and CompareNoCase stop at
    // the first NUL.
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

    int Compare(const char* psz) const { return Sign(std::strcmp(m_str.c_str(), psz ? psz : "")); }
    int CompareNoCase(const char* psz) const { return Sign(::strcasecmp(m_str.c_str(), psz ? psz : "")); }

    // Start leaves a position past the end as it is, so the search fails with -1; Clamp would let
    // an empty psz match at the end.
    int Find(char ch, int iStart = 0) const { return Pos(m_str.find(ch, Start(iStart))); }
    int Find(const char* psz, int iStart = 0) const { return Pos(m_str.find(psz ? psz : "", Start(iStart))); }
    int ReverseFind(char ch) const { return Pos(m_str.rfind(ch)); }
    int FindOneOf(const char* chars) const { return Pos(m_str.find_first_of(chars ? chars : "")); }

    CString Left(int n) const { return m_str.substr(0, Clamp(n)); }
    // Clamp keeps the subtraction from wrapping below zero: Right(2) of "hello" starts at 5 - 2 =
    // 3 and gives "lo", and Right(9) gives the whole text.
    CString Right(int n) const { return m_str.substr(m_str.size() - Clamp(n)); }
    CString Mid(int iFirst) const { return m_str.substr(Clamp(iFirst)); }
    CString Mid(int iFirst, int n) const {
        return m_str.substr(Clamp(iFirst), static_cast<size_t>(std::max(n, 0)));
    }
    // The length of the leading run is the position of the first byte outside the set, or the
    // whole length if there is none: "12ab" with the digits gives 2, hence "12". The set must not
    // be null.
    CString SpanIncluding(const char* chars) const {
        return Left(Pos(m_str.find_first_not_of(chars), GetLength()));
    }
    CString SpanExcluding(const char* chars) const {
        return Left(Pos(m_str.find_first_of(chars), GetLength()));
    }

    CString& MakeUpper() {
        for (auto& c : m_str)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return *this;
    }
    CString& MakeLower() {
        for (auto& c : m_str)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return *this;
    }
    CString& MakeReverse() {
        std::reverse(m_str.begin(), m_str.end());
        return *this;
    }
    CString& TrimLeft(const char* chars = " \t\r\n\v\f") {
        // When every byte is in the set the search gives npos, which min turns into the full size,
        // so the string becomes empty.
        m_str.erase(0, std::min(m_str.find_first_not_of(chars), m_str.size()));
        return *this;
    }
    CString& TrimRight(const char* chars = " \t\r\n\v\f") {
        const size_t last = m_str.find_last_not_of(chars);
        m_str.erase(last == std::string::npos ? 0 : last + 1);
        return *this;
    }
    CString& Trim(const char* chars = " \t\r\n\v\f") { return TrimRight(chars).TrimLeft(chars); }

    // Replaces every occurrence; returns how many were replaced.
    int Replace(const char* pszOld, const char* pszNew) {
        const std::string from = pszOld ? pszOld : "", to = pszNew ? pszNew : "";
        // An empty search text matches at every position, so the loop below would not end.
        if (from.empty())
            return 0;
        int count = 0;
        // The search resumes after the inserted text, so replacing "a" with "aa" ends and
        // replacements are not scanned again.
        for (size_t at = m_str.find(from); at != std::string::npos; at = m_str.find(from, at + to.size())) {
            m_str.replace(at, from.size(), to);
            ++count;
        }
        return count;
    }
    int Remove(char ch) {
        const size_t before = m_str.size();
        m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
        return static_cast<int>(before - m_str.size());
    }
    int Insert(int i, const char* psz) {
        // A negative index inserts at the front and one past the end appends.
        m_str.insert(Clamp(i), psz ? psz : "");
        return GetLength();
    }
    int Delete(int i, int n = 1) {
        // An index at or past the end deletes nothing; a negative one counts as 0.
        if (i < GetLength())
            m_str.erase(Clamp(i), static_cast<size_t>(std::max(n, 0)));
        return GetLength();
    }

    // The next token after iStart delimited by any of the characters; iStart
    // becomes -1 when there are none left.
    CString Tokenize(const char* delims, int& iStart) const {
        if (iStart < 0)
            return {};
        // Skips leading delimiters, so empty tokens are not reported. With "a,,b" and start 0, the
        // calls give "a" (iStart 2), "b" (iStart 5), then an empty string with iStart -1.
        const size_t from = m_str.find_first_not_of(delims, Clamp(iStart));
        if (from == std::string::npos) {
            iStart = -1;
            return {};
        }
        const size_t to = std::min(m_str.find_first_of(delims, from), m_str.size());
        // Steps over the delimiter. After the last token this is length + 1, which Clamp brings
        // back to the end on the next call.
        iStart = static_cast<int>(to) + 1;
        return m_str.substr(from, to - from);
    }

    __attribute__((format(printf, 2, 3))) void Format(const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        FormatV(fmt, args);
        va_end(args);
    }
    __attribute__((format(printf, 2, 3))) void AppendFormat(const char* fmt, ...) {
        // Formatting into a separate string leaves m_str intact meanwhile, so the arguments may
        // point into this string's own text.
        CString tail;
        va_list args;
        va_start(args, fmt);
        tail.FormatV(fmt, args);
        va_end(args);
        m_str += tail.m_str;
    }
    // Formats twice, first to measure and then to write. The text is overwritten between the
    // passes, so neither fmt nor an argument may point into this string.
    void FormatV(const char* fmt, va_list args) {
        va_list copy;
        // vsnprintf uses up the va_list it is given, so the measuring pass works on a copy.
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, fmt, copy);
        va_end(copy);
        // A negative result, which means a formatting error, leaves the string empty.
        m_str.assign(static_cast<size_t>(std::max(n, 0)), '\0');
        if (n > 0)
            std::vsnprintf(m_str.data(), m_str.size() + 1, fmt, args);
    }

    // Direct access to at least nMinBufLength characters; ReleaseBuffer ends
    // the text at nNewLength, or at its first NUL when -1.
    char* GetBuffer(int nMinBufLength = 0) {
        // Only grows, filling with NULs, so existing text stays and ReleaseBuffer can find where
        // shorter text ends.
        if (static_cast<size_t>(std::max(nMinBufLength, 0)) > m_str.size())
            m_str.resize(static_cast<size_t>(nMinBufLength));
        return m_str.data();
    }
    char* GetBufferSetLength(int nLength) {
        m_str.resize(static_cast<size_t>(std::max(nLength, 0)));
        return m_str.data();
    }
    void ReleaseBuffer(int nNewLength = -1) {
        // After GetBuffer(100) and writing "abc", the size is still 100 until strlen cuts it to 3.
        // An explicit length can shorten the text but not extend it.
        m_str.resize(nNewLength < 0 ? std::strlen(m_str.c_str()) : std::min(Clamp(nNewLength), m_str.size()));
    }

private:
    static int Sign(int v) { return (v > 0) - (v < 0); }
    static int Pos(size_t at, int none = -1) { return at == std::string::npos ? none : static_cast<int>(at); }
    size_t Start(int i) const { return static_cast<size_t>(std::max(i, 0)); }
    // Limits a count or position to 0 through the length, the range that substr, insert and erase
    // accept without throwing.
    size_t Clamp(int n) const { return std::min(static_cast<size_t>(std::max(n, 0)), m_str.size()); }

    std::string m_str;
};
