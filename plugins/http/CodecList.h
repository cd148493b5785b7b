#pragma once

// The codec numbers of the engines in the client's codec table
// (HKLM\SOFTWARE\Torlesk\CODEC\{CLSID}, value CodecID), which a request to
// the accelerator server names so that the server compresses each body with
// an engine the client has: "1, 2, 3, 4", ascending, each once; empty when
// the table cannot be read or names none.

#include <string>

namespace vxhttp {

std::string ReadCodecList();

} // namespace vxhttp
