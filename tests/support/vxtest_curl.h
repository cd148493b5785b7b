#pragma once

// Real curl as the browser of a test: one transfer through a proxy (or
// straight to the origin), the body into a file of the state root.

#include <filesystem>
#include <string>
#include <vector>

namespace vxtest {

struct CurlResult {
    int status = -1;   // curl's exit status: 0 done, 7 could not connect, 52 empty reply, ...
    int httpCode = 0;  // the response's status code, 0 when none came
    std::string body;  // the bytes of the response body
    std::string error; // curl's diagnostics
};

// Runs curl on url to its end (bounded; its own time-out is the same bound):
// through proxy ("127.0.0.1:PORT"; empty: straight to the origin), with the
// further curl options extra ("--data-binary", "@FILE", ...), started by
// wrapper, a program with its arguments ("ip", "netns", "exec", NAME). The
// proxy settings of the test's environment are left out.
CurlResult RunCurl(const std::string& url, const std::string& proxy = {},
                   const std::vector<std::string>& extra = {}, std::vector<std::string> wrapper = {});

} // namespace vxtest
