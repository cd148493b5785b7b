#pragma once

// The user's table of registered names: RegisterWindowMessageA numbers and
// class atoms. A name gets the same number (0xC000-0xFFFF) in every process of
// the user, because the table is a file in the user's runtime directory that
// processes extend under a file lock.

#include "windows/atom_file.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class AtomTable {
public:
    static AtomTable& Instance();

    // The number of the name (compared without case), added when new; 0 with
    // the last error set when the name is unusable or the table is full.
    ATOM Add(std::string_view name);
    // The name registered under a number.
    std::optional<std::string> Name(ATOM atom);

private:
    void Remember(const std::string& name, ATOM atom);

    std::mutex m_mutex;
    AtomEntries m_cache;
};

} // namespace platform
