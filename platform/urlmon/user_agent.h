#pragma once

// The user-agent text of this process: set by UrlMkSetSessionOption, else
// the setting "User Agent" (internet_settings.h), else a version 6 browser's.

#include <string>

namespace platform {

std::string UserAgent();

} // namespace platform
