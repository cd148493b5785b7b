#include "tools/vxaccel/LoginCounter.h"

#include <algorithm>

namespace vxaccel {

LoginCounter::LoginCounter(std::size_t maxOtherNames) : maxOtherNames_(maxOtherNames) {}

std::size_t LoginCounter::NextRule(const std::string& user, bool configured, std::size_t ruleCount) {
    if (ruleCount <= 1) {
        return 0;
    }
    std::size_t& count = configured ? accounts_[user] : OtherName(user);
    const std::size_t rule = count;
    count = std::min(count + 1, ruleCount - 1);
    return rule;
}

std::size_t& LoginCounter::OtherName(const std::string& user) {
    if (const auto it = others_.find(user); it != others_.end()) {
        recent_.splice(recent_.begin(), recent_, it->second);
        return it->second->second;
    }
    if (maxOtherNames_ == 0) {
        forgotten_ = 0;
        return forgotten_;
    }
    if (recent_.size() == maxOtherNames_) {
        others_.erase(recent_.back().first);
        recent_.pop_back();
    }
    recent_.emplace_front(user, 0);
    others_.emplace(recent_.front().first, recent_.begin());
    return recent_.front().second;
}

} // namespace vxaccel
