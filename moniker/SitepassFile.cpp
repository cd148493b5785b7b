/*
 * Converts between the credential records and their length-prefixed text. The reader moves one
 * position forward through the bytes, and each helper advances it only past what it has checked.
 * One record with key "k", user "u" and password "p" is "  1  1k  1u  1p\r\n".
 */
#include "moniker/SitepassFile.h"

#include <cstdio>

namespace {

constexpr size_t kNumberWidth = 3;

// A "%3d" number: leading blanks, then at least one digit, all within 3
// characters. Advances past it.
bool ReadNumber(std::string_view bytes, size_t& at, size_t& number) {
    // at never passes the end, so the subtraction cannot wrap.
    if (bytes.size() - at < kNumberWidth)
        return false;
    const std::string_view field = bytes.substr(at, kNumberWidth);
    // "  5" gives 5 and " 12" gives 12, while "1 2" and "-12" are refused.
    size_t i = field.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return false;
    number = 0;
    for (; i < kNumberWidth; ++i) {
        if (field[i] < '0' || field[i] > '9')
            return false;
        number = number * 10 + static_cast<size_t>(field[i] - '0');
    }
    at += kNumberWidth;
    return true;
}

bool ReadText(std::string_view bytes, size_t& at, std::string& text) {
    size_t length = 0;
    if (!ReadNumber(bytes, at, length) || bytes.size() - at < length)
        return false;
    text.assign(bytes.substr(at, length));
    at += length;
    return true;
}

bool AtLineEnd(std::string_view bytes, size_t at) {
    // The end of the bytes is not a line end, so a record cut off there goes on to ReadText and
    // fails.
    return at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n');
}

void AppendText(std::string& out, const std::string& text) {
    char length[8];
    std::snprintf(length, sizeof length, "%3d", static_cast<int>(text.size()));
    out += length;
    out += text;
}

} // namespace

bool ParseSitepassFile(std::string_view bytes, std::vector<SSitepassRecord>& records) {
    // An empty file counts as no records, without needing a count.
    if (bytes.empty())
        return true;
    size_t at = 0;
    size_t count = 0;
    if (!ReadNumber(bytes, at, count))
        return false;
    for (size_t n = 0; n < count; ++n) {
        SSitepassRecord record;
        std::string* fields[] = {&record.strKey, &record.strUser, &record.strPassword};
        for (std::string* field : fields)
            if (!ReadText(bytes, at, *field))
                return false;
        // The fourth text and any after it: read and dropped.
        std::string unused;
        while (!AtLineEnd(bytes, at))
            if (!ReadText(bytes, at, unused))
                return false;
        // A lone CR or LF also ends the loop above, and is refused here.
        if (bytes.substr(at, 2) != "\r\n")
            return false;
        at += 2;
        records.push_back(std::move(record));
    }
    // Bytes left after the counted records give false, though those records are kept.
    return at == bytes.size();
}

std::string FormatSitepassFile(const std::vector<SSitepassRecord>& records) {
    // A count of 1000 would take four digits, and the reader takes exactly three.
    if (records.size() > SITEPASS_MAX_RECORDS)
        return {};
    std::string out;
    char count[8];
    std::snprintf(count, sizeof count, "%3d", static_cast<int>(records.size()));
    out += count;
    for (const SSitepassRecord& record : records) {
        for (const std::string* text : {&record.strKey, &record.strUser, &record.strPassword}) {
            if (text->size() > SITEPASS_MAX_TEXT)
                return {};
            AppendText(out, *text);
        }
        out += "\r\n";
    }
    return out;
}
