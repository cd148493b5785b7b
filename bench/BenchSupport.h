#pragma once

// What the benchmarks share: bodies to push through.

#include <cstdint>
#include <string>
#include <vector>

namespace vxbench {

// HTML-like text: list items with numbers, compressible as real pages are.
std::string HtmlText(size_t n);
std::vector<uint8_t> HtmlBytes(size_t n);

} // namespace vxbench
