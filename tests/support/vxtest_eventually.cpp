#include "tests/support/vxtest_eventually.h"

#include <algorithm>
#include <thread>

namespace vxtest {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Short pauses first, so that a condition that comes true at once costs
    // little; longer ones later, so that a long wait does not spin.
    auto pause = std::chrono::microseconds(100);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, 10ms);
    }
    return true;
}

} // namespace vxtest
