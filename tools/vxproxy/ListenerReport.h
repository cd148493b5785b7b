#pragma once

// The lines by which vxproxy announces its listeners, each once when it
// starts listening (again after a reload that re-created it):
//
//   vxproxy listening on 127.0.0.1:8080 (http)
//
// Scripts and tests wait for this line before they send callers.

#include "client/proxy/VP_ConnectionManager.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vxproxy {

class ListenerReport {
public:
    // The lines for the listeners that listen now and did not at the last look.
    std::vector<std::string> Update(const std::vector<VP_ListenerInfo>& listeners);

private:
    std::set<std::pair<int, DWORD>> m_listening; // type and port
};

} // namespace vxproxy
