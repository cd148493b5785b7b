#pragma once

// What the benchmarks share: bodies to push through, and the modules they
// load registered in the benchmark process's own state root.

#include <cstdint>
#include <string>
#include <vector>

namespace vxbench {

// HTML-like text: list items with numbers, compressible as real pages are.
std::string HtmlText(size_t n);
std::vector<uint8_t> HtmlBytes(size_t n);

// Registers a module of the build tree's lib/ with vxregsvr; false on failure.
bool RegisterModule(const char* name);

} // namespace vxbench
