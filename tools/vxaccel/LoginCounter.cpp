/*
 * Gives each login the current count of its name as rule index, then raises the count up to the
 * last index: three rules yield 0, 1, 2, 2.
 */
#include "tools/vxaccel/LoginCounter.h"

#include <algorithm>

namespace vxaccel {

LoginCounter::LoginCounter(std::size_t maxOtherNames) : m_maxOtherNames(maxOtherNames) {}

std::size_t LoginCounter::NextRule(const std::string& user, bool configured, std::size_t ruleCount) {
    if (ruleCount <= 1) {
        return 0;
    }
    std::size_t& count = configured ? m_accounts[user] : OtherName(user);
    const std::size_t rule = count;
    count = std::min(count + 1, ruleCount - 1);
    return rule;
}

std::size_t& LoginCounter::OtherName(const std::string& user) {
    if (const auto it = m_others.find(user); it != m_others.end()) {
        // Splicing moves the node without invalidating the iterator or the string view that
        // m_others holds.
        m_recent.splice(m_recent.begin(), m_recent, it->second);
        return it->second->second;
    }
    if (m_maxOtherNames == 0) {
        m_forgotten = 0;
        return m_forgotten;
    }
    if (m_recent.size() == m_maxOtherNames) {
        // The map key views the name inside the list node, so it must go first.
        m_others.erase(m_recent.back().first);
        m_recent.pop_back();
    }
    m_recent.emplace_front(user, 0);
    m_others.emplace(m_recent.front().first, m_recent.begin());
    return m_recent.front().second;
}

} // namespace vxaccel
