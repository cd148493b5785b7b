/*
 * Converts a directory entry to the text of its file and back. A header line carries the thread,
 * the flags and two lengths; the class name and caption follow with nothing between them. Thread 7
 * with a top-level window of class "Edit" and caption "Hi" gives "VXW1 7 1 4 2", a newline and
 * "EditHi". The handle is not in the text, so the decoder takes it from its caller.
 */
#include "windows/window_record.h"

#include "windows/atom_file.h"

#include <charconv>
#include <optional>

namespace platform {
namespace {

constexpr std::string_view kMagic = "VXW1";
constexpr unsigned kTopLevel = 1;
constexpr unsigned kMessageOnly = 2;

// The next space-separated field of the header as a decimal number, written
// as the encoder writes it: digits only, no sign, no leading zero.
template <class T> std::optional<T> NextNumber(std::string_view& header) {
    if (header.empty() || header.front() != ' ')
        return std::nullopt;
    header.remove_prefix(1);
    T value{};
    const auto [end, ec] = std::from_chars(header.data(), header.data() + header.size(), value, 10);
    if (ec != std::errc() || end == header.data() || (header.front() == '0' && end - header.data() > 1))
        return std::nullopt;
    header.remove_prefix(static_cast<size_t>(end - header.data()));
    return value;
}

} // namespace

std::string EncodeWindowRecord(const DirectoryEntry& entry) {
    const unsigned flags = (entry.topLevel ? kTopLevel : 0) | (entry.messageOnly ? kMessageOnly : 0);
    std::string text(kMagic);
    for (const size_t number :
         {size_t{entry.threadId}, size_t{flags}, entry.className.size(), entry.caption.size()})
        text += ' ' + std::to_string(number);
    text += '\n';
    text += entry.className;
    text += entry.caption;
    return text;
}

Decoded<DirectoryEntry> DecodeWindowRecord(HWND hwnd, std::string_view bytes) {
    using Result = Decoded<DirectoryEntry>;
    if (bytes.size() > kMaxWindowRecord)
        return Result::Refused("record too long");
    // Only the first newline matters; later ones belong to the caption, which is cut by length.
    const size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos)
        return Result::Refused("no header line");
    std::string_view header = bytes.substr(0, newline);
    const std::string_view body = bytes.substr(newline + 1);
    if (header.substr(0, kMagic.size()) != kMagic)
        return Result::Refused("not a window record");
    header.remove_prefix(kMagic.size());

    const auto thread = NextNumber<DWORD>(header);
    const auto flags = NextNumber<unsigned>(header);
    const auto classLength = NextNumber<size_t>(header);
    const auto captionLength = NextNumber<size_t>(header);
    // Text left after the fourth number also refuses the record.
    if (!thread || !flags || !classLength || !captionLength || !header.empty())
        return Result::Refused("header is not four decimal numbers");
    // The two flags are the lowest bits, so values up to 3 pass and 4 is the first refused.
    if (*flags > (kTopLevel | kMessageOnly))
        return Result::Refused("unknown flags");
    // The class length is checked first so that the subtraction cannot wrap below zero. In the
    // example the body has 6 bytes: 4 fits, and 6 - 4 equals the caption's 2.
    if (*classLength > body.size() || *captionLength != body.size() - *classLength)
        return Result::Refused("lengths disagree with the record's size");

    DirectoryEntry entry;
    entry.hwnd = hwnd;
    entry.threadId = *thread;
    entry.topLevel = *flags & kTopLevel;
    entry.messageOnly = *flags & kMessageOnly;
    entry.className = body.substr(0, *classLength);
    entry.caption = body.substr(*classLength);
    if (!UsableAtomName(entry.className))
        return Result::Refused("class name empty, too long or with control characters");
    if (entry.caption.find('\0') != std::string::npos)
        return Result::Refused("caption with a NUL byte");
    return entry;
}

} // namespace platform
