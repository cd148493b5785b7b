#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The IPv4 addresses (network order, first as the resolver gives them) and the
// canonical name of a host name. Returns 0 or a Winsock error:
// WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA (the name has no
// IPv4 address), WSAEINTR (the calling thread was terminated).
int LookupHostAddresses(const char* name, std::string& canonical, std::vector<uint32_t>& addresses);

// The name of an IPv4 address (network order); errors as above.
int LookupAddressName(uint32_t address, std::string& name);

} // namespace platform
