#pragma once

// The settings with which bin/vxproxy carries browsers through the
// accelerator server: the server's address, the service account (alice,
// with the password given, scrambled as the client stores it) and the
// quality factor, as a REGEDIT4 text for ProxyHost.

#include <cstdint>
#include <string>

namespace vxtest {

std::string TunnelSettings(std::uint16_t serverPort, const std::string& password,
                           std::uint32_t qualityFactor = 40);

} // namespace vxtest
