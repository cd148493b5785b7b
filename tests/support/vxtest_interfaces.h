#pragma once

#include <string>

namespace vxtest {

// Points the platform's interface list (SIO_GET_INTERFACE_LIST) at a list of
// the test's own for the life of the object: one interface per line,
// "<flags> <address> <netmask> [<broadcast>]", flags from up, broadcast,
// loopback, pointtopoint, multicast (see platform/sockets/README.md).
class ScopedInterfaceList {
public:
    explicit ScopedInterfaceList(const std::string& lines);
    ~ScopedInterfaceList();
    ScopedInterfaceList(const ScopedInterfaceList&) = delete;
    ScopedInterfaceList& operator=(const ScopedInterfaceList&) = delete;
};

} // namespace vxtest
