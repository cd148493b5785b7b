#pragma once

#include <stdexcept>

namespace vxaccel {

// A configuration text, a mode line or a script step that cannot be used; the message says why.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace vxaccel
