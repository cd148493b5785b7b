#pragma once

// A real web server for the tests that fetch through the proxy: nginx, run as
// the test's user in a folder of the test's state root (its configuration,
// document root, access log and temporary files), on 127.0.0.1 at a port
// that was free; stopped when the object goes.

#include "tests/support/vxtest_child_process.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

class NginxOrigin {
public:
    // Starts nginx on listenAddress ("0.0.0.0": every address of the
    // machine) and waits (bounded) until it listens. A port that another
    // process took first is retried with a fresh one. wrapper, a program
    // with its arguments, starts it instead ("ip netns exec NAME").
    explicit NginxOrigin(std::string listenAddress = "127.0.0.1", std::vector<std::string> wrapper = {});
    ~NginxOrigin();
    NginxOrigin(const NginxOrigin&) = delete;
    NginxOrigin& operator=(const NginxOrigin&) = delete;

    // The port it listens on, 0 when it did not start (Problem() says why).
    std::uint16_t Port() const { return m_port; }
    // "127.0.0.1:PORT", as a URL names it.
    std::string Authority() const;
    // Why it did not start: nginx's own messages, or that it is not installed.
    const std::string& Problem() const { return m_problem; }

    // Puts a file at urlPath ("/big.bin") under the document root. Its
    // Content-Type comes from its extension: html, css, txt, js, json, png
    // and jpg have theirs; anything else is application/octet-stream.
    void WriteFile(std::string_view urlPath, const std::string& bytes) const;
    // Besides the files, for cookies: /vx/cookie/persistent sets "kept=1"
    // for an hour, /vx/cookie/session sets "session=1", /vx/cookie/foreign
    // sets "foreign=1" for the domain other.example (which a client must
    // refuse), /vx/cookies answers "cookies: " and the Cookie line it got,
    // /vx/agent "agent: " and the User-Agent line;
    // /vx/redirect answers 302 to /index.html.

    // The request lines nginx logged, in the order it served them ("GET /a
    // HTTP/1.0"): the request exactly as it reached the origin.
    std::vector<std::string> RequestLines() const;
    // Waits, within a generous bound, until it has logged requestLine:
    // nginx writes the line just after the response, so a client may see
    // the response first.
    bool WaitForRequest(std::string_view requestLine) const;

private:
    bool StartOnFreePort();
    std::string ConfigText() const;

    const std::filesystem::path m_folder;
    const std::string m_listenAddress;
    const std::vector<std::string> m_wrapper;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
    std::string m_problem;
};

} // namespace vxtest
