// The registered-name table file with any content: every name it yields is
// usable, in range, found both ways, and written back the same.
#include "windows/atom_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const AtomEntries entries = DecodeAtomTable(text);
    if (entries.byName.size() != entries.byAtom.size() ||
        entries.torn != (!text.empty() && text.back() != '\n'))
        __builtin_trap();
    for (const auto& [atom, name] : entries.byAtom) {
        const auto found = entries.byName.find(FoldAtomName(name));
        if (atom < kFirstAtom || atom > entries.highest || !UsableAtomName(name) ||
            found == entries.byName.end() || found->second != atom)
            __builtin_trap();
        const std::string line = EncodeAtomLine(atom, name);
        const auto again = DecodeAtomLine(std::string_view(line).substr(0, line.size() - 1));
        if (!again || again->atom != atom || again->name != name)
            __builtin_trap();
    }
    return 0;
}
