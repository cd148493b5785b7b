#pragma once

// The text of the user's registered-name table file: one line per name,
// "XXXX name\n" (the number in four hexadecimal digits). Every process of the
// user appends to it, and a writer may die mid-line, so reading it never
// trusts a line: a line that does not decode is skipped, and its number is
// never handed out again.

#include "core/decoded.h"

#include <platform/types.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

inline constexpr ATOM kFirstAtom = 0xC000;
inline constexpr ATOM kLastAtom = 0xFFFF;
inline constexpr size_t kMaxAtomName = 255;

// 1 to kMaxAtomName bytes, none of them a control character.
VXAPI bool UsableAtomName(std::string_view name);
// Names are compared without ASCII case.
VXAPI std::string FoldAtomName(std::string_view name);

struct AtomLine {
    ATOM atom = 0;
    std::string name;
};

// One line, without its newline.
VXAPI Decoded<AtomLine> DecodeAtomLine(std::string_view line);
VXAPI std::string EncodeAtomLine(ATOM atom, std::string_view name);

struct AtomEntries {
    std::unordered_map<std::string, ATOM> byName; // folded
    std::unordered_map<ATOM, std::string> byAtom;
    ATOM highest = 0;  // the highest number in the file, usable line or not
    bool torn = false; // the last line lacks its newline (a writer died)
};

// The whole file. A name or a number that an earlier line has already taken
// is skipped too.
VXAPI AtomEntries DecodeAtomTable(std::string_view text);

} // namespace platform
