#pragma once

namespace platform {

// The Winsock error number for an errno value of a socket call.
int WsaErrorFromErrno(int err);

} // namespace platform
