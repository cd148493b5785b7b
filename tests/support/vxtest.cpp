/*
 * Gives the tests of one process their paths and a wait for a blocked thread. The state root is
 * read once from VX_STATE_ROOT, and new paths are numbered below it.
 */
#include "tests/support/vxtest.h"

#include "tests/support/vxtest_eventually.h"

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace vxtest {

const std::string& StateRoot() {
    static const std::string root = std::getenv("VX_STATE_ROOT") ? std::getenv("VX_STATE_ROOT") : "";
    return root;
}

std::filesystem::path NewStatePath(std::string_view stem) {
    // One counter serves all stems: first calls with "a" and "b" give a-1 and b-2.
    static std::atomic<int> s_paths{0};
    return std::filesystem::path(StateRoot()) / (std::string(stem) + "-" + std::to_string(++s_paths));
}

std::string BinDir() {
    return std::string(VX_BINARY_DIR) + "/bin";
}
std::string LibDir() {
    return std::string(VX_BINARY_DIR) + "/lib";
}

namespace {

// The state letter of /proc/self/task/<id>/stat: R running, S sleeping, ...
char ThreadState(unsigned threadId) {
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold anything; the state follows it.
    const size_t end = text.rfind(") ");
    // '?' means the file was absent or too short; it differs from 'S', so WaitUntilBlocked keeps
    // asking until its time is up.
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

} // namespace

bool WaitUntilBlocked(unsigned threadId) {
    return Eventually([threadId] { return ThreadState(threadId) == 'S'; });
}

} // namespace vxtest
