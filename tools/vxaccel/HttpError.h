#pragma once

#include <stdexcept>
#include <string>

namespace vxaccel {

// A request the server answers itself with an error status; the message says why, for the answer's
// body and the log.
struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& why) : std::runtime_error(why), status(status) {}

    int status;
};

} // namespace vxaccel
