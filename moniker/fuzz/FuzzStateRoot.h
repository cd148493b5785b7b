#pragma once

// A private state root for a fuzzer's process, so that the user's stores it
// reaches (cookies, the data folder) are its own.

#include <cstdlib>
#include <filesystem>
#include <string>

inline void UsePrivateStateRoot() {
    std::string root = (std::filesystem::temp_directory_path() / "vxfuzz.XXXXXX").string();
    if (!mkdtemp(root.data()))
        std::abort();
    setenv("VX_STATE_ROOT", root.c_str(), 1);
}
