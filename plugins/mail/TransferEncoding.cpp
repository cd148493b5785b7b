/*
 * Converts part bodies between their transfer encoding and plain bytes. Encode and Decode choose
 * the routine for an encoding, and Identity simply copies. The encoders define one fixed layout of
 * line lengths, breaks and escapes, and SmtpProcessor compares their output with the received
 * body, so a change in layout changes which parts may be compressed.
 */
#include "plugins/mail/TransferEncoding.h"

#include "plugins/mail/Text.h"

#include <array>

namespace vxmail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;
constexpr char kHex[] = "0123456789ABCDEF";

// Reverse table built at compile time; -1 marks bytes outside the alphabet. Indexes go through
// unsigned char, as a plain char may be negative.
constexpr std::array<int8_t, 256> Base64Values() {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return values;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Quoted-printable output lines: a soft line break ("=") before a piece that
// would not fit, leaving room for the '=' itself.
class LineWriter {
public:
    explicit LineWriter(std::string& out) : m_out(out) {}
    void Put(std::string_view piece) {
        // Pieces fill at most 75 columns, and the '=' takes the 76th. At column 73 a
        // three-character escape would reach 76, so the line is broken first.
        if (m_column + piece.size() > kLineLength - 1) {
            m_out += "=\r\n";
            m_column = 0;
        }
        m_out += piece;
        m_column += piece.size();
    }
    void HardBreak() {
        m_out += "\r\n";
        m_column = 0;
    }

private:
    std::string& m_out;
    size_t m_column = 0;
};

} // namespace

std::optional<TransferEncoding> ParseTransferEncoding(std::string_view name) {
    const std::string lower = ToLower(Trim(name));
    if (lower.empty() || lower == "7bit" || lower == "8bit" || lower == "binary")
        return TransferEncoding::Identity;
    if (lower == "base64")
        return TransferEncoding::Base64;
    if (lower == "quoted-printable")
        return TransferEncoding::QuotedPrintable;
    return std::nullopt;
}

std::string Decode(TransferEncoding encoding, std::string_view body) {
    switch (encoding) {
    case TransferEncoding::Base64:
        return DecodeBase64(body);
    case TransferEncoding::QuotedPrintable:
        return DecodeQuotedPrintable(body);
    case TransferEncoding::Identity:
        break;
    }
    return std::string(body);
}

std::string Encode(TransferEncoding encoding, std::string_view data) {
    switch (encoding) {
    case TransferEncoding::Base64:
        return EncodeBase64(data);
    case TransferEncoding::QuotedPrintable:
        return EncodeQuotedPrintable(data);
    case TransferEncoding::Identity:
        break;
    }
    return std::string(data);
}

std::string DecodeBase64(std::string_view text) {
    static constexpr auto kValues = Base64Values();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break; // padding ends the data; anything after it is ignored
        const int value = kValues[static_cast<unsigned char>(c)];
        if (value < 0)
            continue; // line breaks and stray characters
        // Four characters of 6 bits make 24 bits, or three bytes: "TWFu" has the values 19, 22, 5
        // and 46, which join to 0x4D616E, "Man".
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // An incomplete last group still holds whole bytes. Two characters give 12 bits, one byte with
    // 4 bits dropped; three give 18 bits, two bytes with 2 dropped, so "TWE=" yields "Ma". A
    // single character has too few bits and is ignored.
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    }
    return out;
}

std::string EncodeBase64(std::string_view data) {
    std::string out;
    // 57 bytes fill one line of 76 characters, so this counts two more for each line break and
    // four for a last short group.
    out.reserve(data.size() / 3 * 4 + data.size() / 57 * 2 + 4);
    size_t column = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t n = std::min<size_t>(3, data.size() - i);
        uint32_t bits = static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 16;
        if (n > 1)
            bits |= static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
        if (n > 2)
            bits |= static_cast<unsigned char>(data[i + 2]);
        // The break is written only when another group follows, so 57 bytes give one full line
        // without a break after it.
        if (column == kLineLength) {
            out += "\r\n";
            column = 0;
        }
        out += kAlphabet[(bits >> 18) & 63];
        out += kAlphabet[(bits >> 12) & 63];
        // Missing bytes are shown by padding: the single byte "M" becomes "TQ==".
        out += n > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[bits & 63] : '=';
        column += 4;
    }
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // An '=' before a line break is a soft break, and both vanish from the output. Each test
        // checks the length before it looks ahead, so text cut off after '=' is handled too.
        if (i + 1 < text.size() && text[i + 1] == '\n') { // soft break with a bare LF
            ++i;
        } else if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "=3D" gives 3 * 16 + 13 = 61, the '=' character. The loop's own step then passes the
            // last digit.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c; // a stray '=' stays as it is
        }
    }
    return out;
}

std::string EncodeQuotedPrintable(std::string_view data) {
    std::string out;
    LineWriter writer(out);
    for (size_t i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // CRLF and a bare LF both come out as CRLF, so a body with bare LF does not survive a
        // round trip unchanged. A lone CR is no line break here and is escaped as "=0D".
        if (c == '\n' || (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            writer.HardBreak();
            continue;
        }
        // A space or tab at the end of a line could be stripped in transit, so it is written as
        // "=20" or "=09" there.
        const bool beforeBreak = i + 1 == data.size() || data[i + 1] == '\r' || data[i + 1] == '\n';
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !beforeBreak);
        if (literal) {
            const char piece[1] = {static_cast<char>(c)};
            writer.Put({piece, 1});
        } else {
            // The escape goes to the writer as one piece, so a soft break cannot fall between its
            // characters.
            const char piece[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            writer.Put({piece, 3});
        }
    }
    return out;
}

} // namespace vxmail
