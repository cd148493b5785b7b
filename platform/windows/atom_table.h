#pragma once

// The user's table of registered names: RegisterWindowMessageA numbers and
// class atoms. A name gets the same number (0xC000-0xFFFF) in every process of
// the user, because the table is a file in the user's runtime directory that
// processes extend under a file lock.

#include <platform/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class AtomTable {
public:
    static constexpr ATOM kFirst = 0xC000;
    static constexpr ATOM kLast = 0xFFFF;
    static constexpr size_t kMaxName = 255;

    static AtomTable& Instance();

    // The number of the name (compared without case), added when new; 0 with
    // the last error set when the name is unusable or the table is full.
    ATOM Add(std::string_view name);
    // The name registered under a number.
    std::optional<std::string> Name(ATOM atom);

private:
    struct Entries {
        std::unordered_map<std::string, ATOM> byName; // folded to lower case
        std::unordered_map<ATOM, std::string> byAtom;
        ATOM highest = 0;
        bool torn = false; // the last line lacks its newline (a writer died)
    };

    Entries ReadFile(int fd) const;
    void Remember(const std::string& name, ATOM atom);

    std::mutex m_mutex;
    Entries m_cache;
};

} // namespace platform
