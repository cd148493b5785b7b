#pragma once

#include <string>
#include <string_view>

// Codec 1 containers made and read in the tests with zlib directly, from the format's description,
// so the server's own code is checked against an independent reading.
namespace vxaccel::test {

// Header fields as the format lays them out (little-endian), then one zlib stream.
std::string MakeContainer(std::string_view plain, int level = 9);

// The plain bytes; fails the test (and returns what it can) when the header or payload is wrong.
std::string ReadContainer(std::string_view container);

} // namespace vxaccel::test
