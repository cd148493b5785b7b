#pragma once

#include <string>

// Helpers shared by every test executable.
namespace vxtest {

// The state root of this test process: a fresh temporary directory that the
// platform layer uses for hives, the runtime directory and caches.
const std::string& StateRoot();

// The build tree's bin/ and lib/ directories, for tests that start programs
// or load modules.
std::string BinDir();
std::string LibDir();

} // namespace vxtest
