#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vxaccel {

// How often each user name has logged in since the server started, which picks the login rule in
// turn. Only names with more than one rule are counted, and only up to their last rule. Configured
// accounts are always remembered; any other name, which a client can make up at will, goes into a
// table of bounded size that forgets the name tried least recently.
class LoginCounter {
public:
    explicit LoginCounter(std::size_t maxOtherNames);

    // The index of the rule, out of `ruleCount`, that this login of `user` follows.
    std::size_t NextRule(const std::string& user, bool configured, std::size_t ruleCount);

private:
    // The count of a name outside the accounts, made the most recent one.
    std::size_t& OtherName(const std::string& user);

    std::size_t m_maxOtherNames;
    std::map<std::string, std::size_t> m_accounts;
    std::list<std::pair<std::string, std::size_t>> m_recent; // the most recently tried first
    std::unordered_map<std::string_view, decltype(m_recent)::iterator> m_others;
    std::size_t m_forgotten = 0; // the count of a name that cannot be remembered
};

} // namespace vxaccel
