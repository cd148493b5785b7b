#pragma once

// A fuzzer's own state root: a new folder (memory-backed when /dev/shm is
// there, since every accepted input may be written to it) that the platform
// layer uses through VX_STATE_ROOT, removed when the fuzzer ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline std::filesystem::path& StateRoot() {
    static std::filesystem::path root;
    return root;
}

// Call from LLVMFuzzerInitialize; stem names the folder ("vxregfuzz").
inline void UsePrivateStateRoot(const char* stem) {
    namespace fs = std::filesystem;
    const fs::path shm = "/dev/shm";
    std::string dir =
        ((fs::is_directory(shm) ? shm : fs::temp_directory_path()) / (std::string(stem) + ".XXXXXX"))
            .string();
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "%s: cannot make a state root in %s\n", stem, dir.c_str());
        std::abort();
    }
    StateRoot() = dir;
    setenv("VX_STATE_ROOT", dir.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(StateRoot(), ignored);
    });
}

} // namespace fuzzing
