/*
 * Compares each look at the listeners with the one before and returns lines for those that are
 * newly listening. The remembered set is replaced, not extended, so a listener that stops and
 * comes back is announced again.
 */
#include "tools/vxproxy/ListenerReport.h"

namespace vxproxy {

namespace {

std::string TypeName(int type) {
    switch (type) {
    case 1:
        return "http";
    case 2:
        return "pop3";
    case 3:
        return "smtp";
    }
    return "type " + std::to_string(type);
}

} // namespace

std::vector<std::string> ListenerReport::Update(const std::vector<VP_ListenerInfo>& listeners) {
    std::set<std::pair<int, DWORD>> listening;
    std::vector<std::string> lines;
    for (const VP_ListenerInfo& listener : listeners) {
        if (!listener.bListening)
            continue;
        // The port is part of the key: http moving from 8080 to 8081 counts as a new listener.
        const std::pair<int, DWORD> key{listener.nType, listener.dwPort};
        listening.insert(key);
        if (!m_listening.count(key))
            lines.push_back("vxproxy listening on 127.0.0.1:" + std::to_string(listener.dwPort) + " (" +
                            TypeName(listener.nType) + ")");
    }
    m_listening = std::move(listening);
    return lines;
}

} // namespace vxproxy
