/*
 * Parses the text in two steps: physical lines are first joined into logical ones, then each is
 * read as a key line or a value line and becomes one operation. The line readers know nothing of
 * line numbers: they throw BadLine with a reason, and ReadRegFile catches it and adds the number.
 * Order matters, since the header must come first and a value needs an open key before it.
 */
#include "registry/reg_file_reader.h"

#include "registry/root_keys.h"

#include <platform/registry.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace platform {
namespace {

constexpr std::string_view kSpace = " \t";

struct BadLine : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string_view TrimLeft(std::string_view s) {
    // For a blank string the search gives npos, and the minimum then removes the whole of it.
    s.remove_prefix(std::min(s.size(), s.find_first_not_of(kSpace)));
    return s;
}

std::string_view TrimRight(std::string_view s) {
    const size_t last = s.find_last_not_of(kSpace);
    return s.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 0x7f can be as plain char. 'B' becomes 'b' and gives 11.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Names that could not be written out again are refused, and so is a NUL,
// which would cut a key name short.
void CheckName(std::string_view name, const char* what) {
    const size_t at = FindControlCharacter(name);
    if (at == std::string_view::npos)
        return;
    // A tab, for example, is reported as 0x09.
    char code[8];
    std::snprintf(code, sizeof(code), "0x%02x", static_cast<unsigned char>(name[at]));
    throw BadLine(std::string(what) + " holds a control character (" + code + ")");
}

// Decides which lines may be continued as well as which are values. A key line or a comment that
// ends in a backslash is therefore complete as it stands.
bool IsValueLine(std::string_view line) {
    line = TrimLeft(line);
    return !line.empty() && (line.front() == '"' || line.front() == '@');
}

struct Line {
    int number;
    std::string text;
};

// Physical lines joined where a value line ends in a backslash; each keeps
// the number of its first physical line.
std::vector<Line> LogicalLines(std::string_view text) {
    // A UTF-8 byte order mark would otherwise become part of the first line and make the header
    // comparison fail.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<Line> lines;
    bool continued = false;
    // Counts physical lines, also those joined to an earlier one, so the numbers match what an
    // editor shows.
    for (int number = 1; !text.empty(); ++number) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The indent of a continuation is dropped: "hex:01,\" followed by "  02" becomes
        // "hex:01,02".
        if (continued)
            lines.back().text += TrimLeft(line);
        else
            lines.push_back({number, std::string(line)});
        std::string& last = lines.back().text;
        const std::string_view trimmed = TrimRight(last);
        // Looks at the joined line, so a value can run over many physical lines. On the last line
        // of the text there is nothing to join, and the backslash stays for the value parser to
        // judge.
        continued = IsValueLine(last) && !trimmed.empty() && trimmed.back() == '\\' && !text.empty();
        // Cuts the backslash and any blanks after it. trimmed points into last, so it must not be
        // used after this.
        if (continued)
            last.resize(trimmed.size() - 1);
    }
    return lines;
}

// A cursor over the text of one value line.
class ValueLine {
public:
    // Holds a view and no copy: the line must outlive the cursor.
    explicit ValueLine(std::string_view text) : m_rest(TrimLeft(text)) {}

    bool Eat(char c) {
        if (m_rest.empty() || m_rest.front() != c)
            return false;
        m_rest.remove_prefix(1);
        return true;
    }

    // word must be in lower case; the text may be in either. Nothing is consumed on a mismatch,
    // which lets ReadValueLine try one prefix after another.
    bool EatWord(std::string_view word) {
        if (m_rest.size() < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(m_rest[i])) != word[i])
                return false;
        m_rest.remove_prefix(word.size());
        return true;
    }

    void SkipSpace() { m_rest = TrimLeft(m_rest); }

    void Expect(char c, const char* what) {
        if (!Eat(c))
            throw BadLine(what);
    }

    void ExpectEnd() {
        SkipSpace();
        if (!m_rest.empty())
            throw BadLine("unexpected text after the value: \"" + std::string(m_rest) + "\"");
    }

    // The text of a quoted string whose opening quote was eaten.
    std::string Quoted() {
        std::string text;
        while (!m_rest.empty()) {
            const char c = m_rest.front();
            m_rest.remove_prefix(1);
            if (c == '"')
                return text;
            if (c == '\\') {
                if (m_rest.empty() || (m_rest.front() != '\\' && m_rest.front() != '"'))
                    throw BadLine("bad escape in a quoted string (only \\\\ and \\\" are allowed)");
                // The escaped character is taken here, so an escaped quote does not end the
                // string: a\"b gives a"b.
                text += m_rest.front();
                m_rest.remove_prefix(1);
            } else {
                text += c;
            }
        }
        throw BadLine("missing closing quote");
    }

    // 1 to maxDigits hex digits.
    DWORD HexNumber(size_t maxDigits, const char* what) {
        DWORD value = 0;
        size_t digits = 0;
        for (; digits < m_rest.size() && HexDigit(m_rest[digits]) >= 0; ++digits) {
            // Tested before the digit is added. With the limit of 8 that callers use for a DWORD,
            // a ninth digit throws before it could shift the first one out.
            if (digits == maxDigits)
                throw BadLine(std::string(what) + " has too many digits");
            // For "1a" the value goes from 1 to 1 << 4 | 10, which is 26.
            value = value << 4 | static_cast<DWORD>(HexDigit(m_rest[digits]));
        }
        if (digits == 0)
            throw BadLine(std::string(what) + " is missing");
        m_rest.remove_prefix(digits);
        return value;
    }

    // Comma-separated bytes of one or two hex digits; none is an empty value.
    std::vector<uint8_t> HexBytes() {
        std::vector<uint8_t> bytes;
        SkipSpace();
        if (m_rest.empty())
            return bytes;
        // A comma promises another byte, so "01," fails with a missing hex byte, while "01, 02" is
        // fine.
        do {
            SkipSpace();
            bytes.push_back(static_cast<uint8_t>(HexNumber(2, "a hex byte")));
            SkipSpace();
        } while (Eat(','));
        return bytes;
    }

private:
    std::string_view m_rest;
};

RegFileOp ReadKeyLine(std::string_view line) {
    // The caller has seen '[' in front, so a line that passes this test has at least two
    // characters and size() - 2 below cannot wrap.
    if (line.back() != ']')
        throw BadLine("a key line must end with ']'");
    std::string_view inner = line.substr(1, line.size() - 2);
    RegFileOp op;
    op.kind = RegFileOp::Kind::OpenKey;
    if (!inner.empty() && inner.front() == '-') {
        op.kind = RegFileOp::Kind::DeleteKey;
        inner.remove_prefix(1);
    }
    std::string subKey;
    if (!SplitRootKey(inner, op.root, subKey))
        throw BadLine("unknown root key in \"" + std::string(inner) + "\"");
    // Must come before SplitKeyPath, which gets a C string and would see only the part before a
    // NUL.
    CheckName(subKey, "a key name");
    if (SplitKeyPath(subKey.c_str(), op.path) != ERROR_SUCCESS)
        throw BadLine("bad key name \"" + std::string(inner) + "\"");
    // The root's own level counts too: under a root at level 3, 509 components pass and 510 do
    // not.
    if (RootKeyLevel(op.root) + op.path.size() > kMaxKeyDepth)
        throw BadLine("the key is nested deeper than the registry's " + std::to_string(kMaxKeyDepth) +
                      " levels");
    if (op.kind == RegFileOp::Kind::DeleteKey && op.path.empty())
        throw BadLine("a root key cannot be deleted");
    return op;
}

RegFileOp ReadValueLine(std::string_view line) {
    ValueLine in(line);
    RegFileOp op;
    // With @ the name stays empty, and a quoted empty name gives the same operation.
    if (!in.Eat('@')) {
        in.Expect('"', "a value name must be quoted or @");
        op.name = in.Quoted();
        CheckName(op.name, "a value name");
    }
    in.SkipSpace();
    in.Expect('=', "'=' expected after the value name");
    in.SkipSpace();
    // Only a bare dash deletes; "-" in quotes starts with a quote and is stored as text.
    if (in.Eat('-')) {
        op.kind = RegFileOp::Kind::DeleteValue;
        in.ExpectEnd();
        return op;
    }
    op.kind = RegFileOp::Kind::SetValue;
    if (in.Eat('"')) {
        const std::string text = in.Quoted();
        op.type = REG_SZ;
        op.data.assign(text.begin(), text.end());
        // The terminating NUL is part of the stored data: "ab" gives three bytes.
        op.data.push_back(0);
    } else if (in.EatWord("dword:")) {
        const DWORD value = in.HexNumber(8, "a dword");
        op.type = REG_DWORD;
        // Lowest byte first: dword:12345678 is stored as 78 56 34 12, and the short form dword:1
        // as 01 00 00 00.
        for (int i = 0; i < 4; ++i)
            op.data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    } else if (in.EatWord("hex:")) {
        op.type = REG_BINARY;
        op.data = in.HexBytes();
    } else if (in.EatWord("hex(")) {
        // The type is hexadecimal, so hex(b) is type 11. No type is refused here, not even those
        // with a form of their own: FormatData writes a REG_SZ that is not plain text this way.
        op.type = in.HexNumber(8, "a value type");
        in.Expect(')', "')' expected after the value type");
        in.Expect(':', "':' expected after hex(type)");
        op.data = in.HexBytes();
    } else {
        throw BadLine("value data must be \"text\", dword:, hex:, hex(type): or -");
    }
    // Catches leftovers for the forms above, such as a second word after a closing quote or hex
    // bytes with no comma between them.
    in.ExpectEnd();
    return op;
}

} // namespace

bool ReadRegFile(std::string_view text, std::vector<RegFileOp>& ops, RegFileError& error) {
    bool header = false;
    bool inKey = false;
    for (const auto& [number, raw] : LogicalLines(text)) {
        const std::string_view line = TrimRight(TrimLeft(raw));
        try {
            // Blank lines may precede the header but comments may not. Skipping empty lines here
            // also makes the front() and back() calls further on valid.
            if (line.empty() || (header && line.front() == ';'))
                continue;
            if (!header) {
                if (line != kRegFileHeader)
                    throw BadLine(std::string("not a ") + kRegFileHeader + " file");
                header = true;
            } else if (line.front() == '[') {
                ops.push_back(ReadKeyLine(line));
                ops.back().line = number;
                // A deleted key takes no values, so a value line after it is refused until another
                // key is opened.
                inKey = ops.back().kind == RegFileOp::Kind::OpenKey;
            } else if (IsValueLine(line)) {
                if (!inKey)
                    throw BadLine("a value must follow a key line");
                ops.push_back(ReadValueLine(line));
                ops.back().line = number;
            } else {
                throw BadLine("expected a [key] or a value line");
            }
        } catch (const BadLine& e) {
            // Operations read before the bad line stay in ops; the caller must not apply them
            // after a failure.
            error = {number, e.what()};
            return false;
        }
    }
    // Reached with no header only when the text is empty or blank throughout.
    if (!header) {
        error = {1, std::string("not a ") + kRegFileHeader + " file"};
        return false;
    }
    return true;
}

} // namespace platform
