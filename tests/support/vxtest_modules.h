#pragma once

// Modules of the build tree (the plug-ins, the stream helper) registered in
// the test's state root as an installation registers them: by bin/vxregsvr,
// which calls the module's own DllRegisterServer (DllUnregisterServer).

#include <string>
#include <vector>

namespace vxtest {

// The path of a module of the build tree's lib/, named as "VxHttpProcessor.so".
std::string ModulePath(const std::string& name);

// vxregsvr's exit status for the arguments, run silently (/s): 0 done, 1 bad
// arguments, 3 the module did not load, 4 no such export, 5 the export failed.
int RunRegSvr(std::vector<std::string> arguments);

// Registers or unregisters the module of lib/ named; vxregsvr's exit status.
int RegisterModule(const std::string& name);
int UnregisterModule(const std::string& name);

} // namespace vxtest
