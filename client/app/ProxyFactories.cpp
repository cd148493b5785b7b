#include "client/app/ProxyFactories.h"

namespace {

// A protocol whose connection through the accelerator server is not part of
// this build: the manager refuses its callers and says so in an error
// notice. Direct Mode's HTTP connection serves the HTTP port when it is on.
VP_Connection* NoConnection(VP_ConnectionManager*) {
    return nullptr;
}

} // namespace

SClientMainOptions ProgramOptions() {
    return SClientMainOptions{NoConnection, NoConnection, NoConnection};
}
