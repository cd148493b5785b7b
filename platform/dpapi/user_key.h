#pragma once

// The user's own data-protection key: 32 random bytes in the file
// "protect.key" of the user's data folder (0600, never through a link, only
// the user's), made by the first process that needs it.

#include <array>
#include <optional>

namespace platform {

using UserKey = std::array<unsigned char, 32>;

// The key, or nothing with the last error set.
std::optional<UserKey> LoadUserKey();

} // namespace platform
