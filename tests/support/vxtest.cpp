#include "tests/support/vxtest.h"

#include <cstdlib>

namespace vxtest {

const std::string& StateRoot() {
    static const std::string root = std::getenv("VX_STATE_ROOT") ? std::getenv("VX_STATE_ROOT") : "";
    return root;
}

std::string BinDir() {
    return std::string(VX_BINARY_DIR) + "/bin";
}
std::string LibDir() {
    return std::string(VX_BINARY_DIR) + "/lib";
}

} // namespace vxtest
