#pragma once

#include <chrono>
#include <functional>

namespace vxtest {

// A bound for anything a test waits for: generous, so that a loaded machine
// or a sanitizer build never turns a slow pass into a failure. A wait that
// reaches it has found a fault.
inline constexpr std::chrono::milliseconds kPatience{60000};

// Asks condition again and again, with short pauses, until it holds or bound
// has passed; whether it held. For what has no event to wait on (a file that
// appears, a thread's state, a count another thread raises).
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = kPatience);

} // namespace vxtest
