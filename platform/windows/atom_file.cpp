/*
 * Translates between the table's text and its entries without touching a file or shared state.
 * DecodeAtomTable cuts the text into lines, takes each line's number through LeadingNumber and its
 * name through DecodeAtomLine, and enters the first holder of a name or number into both maps.
 * EncodeAtomLine writes the form that DecodeAtomLine reads.
 */
#include "windows/atom_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {
namespace {

constexpr size_t kDigits = 4;

// The number at the start of a line, or 0.
ATOM LeadingNumber(std::string_view line) {
    unsigned value = 0;
    const auto digits = line.substr(0, kDigits);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Fewer than four digits are refused: "C00 x" stops after three. Zero can mean failure because
    // it lies below kFirstAtom.
    if (ec != std::errc() || end != digits.data() + kDigits || value < kFirstAtom || value > kLastAtom)
        return 0;
    return static_cast<ATOM>(value);
}

} // namespace

bool UsableAtomName(std::string_view name) {
    // Taken as unsigned so that bytes from 0x80 up pass; as negative values they would count as
    // below 0x20.
    return !name.empty() && name.size() <= kMaxAtomName &&
           std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string FoldAtomName(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

Decoded<AtomLine> DecodeAtomLine(std::string_view line) {
    using Result = Decoded<AtomLine>;
    const ATOM atom = LeadingNumber(line);
    if (!atom)
        return Result::Refused("no number from C000 to FFFF in four hexadecimal digits");
    if (line.size() <= kDigits + 1 || line[kDigits] != ' ')
        return Result::Refused("no space and name after the number");
    const auto name = line.substr(kDigits + 1);
    if (!UsableAtomName(name))
        return Result::Refused("name too long or with control characters");
    return AtomLine{atom, std::string(name)};
}

std::string EncodeAtomLine(ATOM atom, std::string_view name) {
    char digits[kDigits + 1];
    // No padding is added, so the atom must be in range to give four digits. They come out in
    // lower case, 0xC00A as "c00a", which from_chars reads equally well.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, atom, 16);
    std::string line(digits, ec == std::errc() ? end : digits);
    line += ' ';
    line += name;
    line += '\n';
    return line;
}

AtomEntries DecodeAtomTable(std::string_view text) {
    AtomEntries entries;
    entries.torn = !text.empty() && text.back() != '\n';
    while (!text.empty()) {
        // A last line without a newline runs to the end of the text.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));

        // A number is used up even by a line that is otherwise damaged.
        entries.highest = std::max(entries.highest, LeadingNumber(line));
        const auto decoded = DecodeAtomLine(line);
        if (!decoded)
            continue;
        auto folded = FoldAtomName(decoded->name);
        // Checking both maps keeps them in step. With "C000 Foo" and then "C001 foo", the second
        // is skipped, yet highest is already C001, so the next number is C002.
        if (entries.byName.count(folded) || entries.byAtom.count(decoded->atom))
            continue;
        entries.byName.emplace(std::move(folded), decoded->atom);
        entries.byAtom.emplace(decoded->atom, decoded->name);
    }
    return entries;
}

} // namespace platform
