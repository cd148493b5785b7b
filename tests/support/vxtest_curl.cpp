/*
 * Runs curl as a child process for one transfer and gathers what it leaves: its exit status, the
 * response code from its standard output, the body from a file and the diagnostics from its
 * standard error.
 */
#include "tests/support/vxtest_curl.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vxtest {

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

CurlResult RunCurl(const std::string& url, const std::string& proxy, const std::vector<std::string>& extra,
                   std::vector<std::string> wrapper) {
    const fs::path bodyFile = NewStatePath("curl-body");
    std::vector<std::string> command = std::move(wrapper);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kPatience).count();
    // The body goes to a file so that standard output is left to the response code; the 60000 ms
    // of kPatience become --max-time 60.
    command.insert(command.end(), {"curl", "--silent", "--show-error", "--max-time", std::to_string(seconds),
                                   "--output", bodyFile.string(), "--write-out", "%{http_code}"});
    if (proxy.empty())
        command.insert(command.end(), {"--noproxy", "*"});
    else
        command.insert(command.end(), {"--proxy", "http://" + proxy});
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(url);

    const ChildEnvironment environment{{"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                        "ALL_PROXY", "no_proxy", "NO_PROXY"},
                                       {}};
    const ProgramResult run = RunProgram(std::move(command), environment);
    CurlResult result;
    result.status = run.status;
    // When no response came curl writes 000, which atoi turns into 0, as it does empty output.
    result.httpCode = std::atoi(run.out.c_str());
    result.body = ReadFile(bodyFile);
    result.error = run.err;
    return result;
}

} // namespace vxtest
