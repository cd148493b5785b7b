/*
 * Registers and unregisters modules by running vxregsvr to its end and passing back its exit
 * status.
 */
#include "tests/support/vxtest_modules.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

namespace vxtest {

std::string ModulePath(const std::string& name) {
    return LibDir() + "/" + name;
}

int RunRegSvr(std::vector<std::string> arguments) {
    // Both go in front, so unregistering runs vxregsvr /s /u PATH.
    arguments.insert(arguments.begin(), {BinDir() + "/vxregsvr", "/s"});
    return RunProgram(std::move(arguments)).status;
}

int RegisterModule(const std::string& name) {
    return RunRegSvr({ModulePath(name)});
}

int UnregisterModule(const std::string& name) {
    return RunRegSvr({"/u", ModulePath(name)});
}

} // namespace vxtest
