#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Helpers shared by every test executable.
namespace vxtest {

// The state root of this test process: a fresh temporary directory that the
// platform layer uses for hives, the runtime directory and caches.
const std::string& StateRoot();

// A path in the state root that no other call of this process gave:
// "<root>/<stem>-<n>", for a helper's folder or file. Nothing is made there.
std::filesystem::path NewStatePath(std::string_view stem);

// The build tree's bin/ and lib/ directories, for tests that start programs
// or load modules.
std::string BinDir();
std::string LibDir();

// Waits, for a generous time, until the thread (a kernel thread id, as the
// platform's thread ids are) sleeps in a blocking call; false when it never
// does. For tests that act on a call while it blocks.
bool WaitUntilBlocked(unsigned threadId);

} // namespace vxtest
