/*
 * Writes the given interface lines to a file under the state root and names it in
 * VX_INTERFACE_LIST until the object goes.
 */
#include "tests/support/vxtest_interfaces.h"

#include "tests/support/vxtest.h"

#include <cstdlib>
#include <fstream>

namespace vxtest {

ScopedInterfaceList::ScopedInterfaceList(const std::string& lines) {
    const std::string path = StateRoot() + "/interfaces.txt";
    std::ofstream(path) << lines;
    setenv("VX_INTERFACE_LIST", path.c_str(), 1);
}

ScopedInterfaceList::~ScopedInterfaceList() {
    unsetenv("VX_INTERFACE_LIST");
}

} // namespace vxtest
