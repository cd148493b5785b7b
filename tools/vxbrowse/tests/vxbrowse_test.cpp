/*
 * Runs the vxbrowse program as a child process and judges it from outside: by its exit status, the
 * outcome line, the body file and the call log. Browse does one such run for a get or post; the
 * command mode test talks to a live process line by line instead. The cookie and cache checks rely
 * on state that passes from one process to the next. Log lines are matched as text, so a change to
 * the names, order or format of logged fields breaks the expectations here.
 */
#include <platform/registry.h>

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_echo_origin.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_nginx_origin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* kHttpProtocol = "{79EAC9E2-BAF9-11CE-8C82-00AA004BA90B}";
// Must stay equal to the CLSID that DllGetClassObject of the test protocol compares with.
const char* kTestProtocol = "{9A3C4E10-7B2D-4F61-8E55-3D2C1B0A9F11}";

// Opened as binary so that the bytes come back unchanged; a file that does not exist reads as
// empty text, not as an error.
std::string ReadAll(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The log lines of one call, in order.
std::vector<std::string> Calls(const std::vector<std::string>& log, const std::string& call) {
    // The call is the first field of a log line, so a prefix test is enough; the closing quote
    // keeps a name from matching a longer one that begins with it.
    std::vector<std::string> found;
    for (const std::string& line : log)
        if (line.starts_with("{\"call\":\"" + call + "\""))
            found.push_back(line);
    return found;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

struct Browsed {
    vxtest::ProgramResult result;
    std::vector<std::string> log;
    std::string body;
};

// The given arguments follow --log and --out, so they may start with more options before the
// command. The two files are read only after the program has ended, when the log and the body are
// complete.
Browsed Browse(std::vector<std::string> arguments) {
    const fs::path log = vxtest::NewStatePath("log.jsonl"), body = vxtest::NewStatePath("body");
    std::vector<std::string> command = {vxtest::BinDir() + "/vxbrowse", "--log", log.string(), "--out",
                                        body.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Browsed run{vxtest::RunProgram(command), {}, {}};
    run.log = Lines(log);
    run.body = ReadAll(body);
    return run;
}

// Repeatable test bytes. The product alone would repeat every 256 bytes; the shifted term adds one
// more every 512, so byte 0 is 0 and byte 512 is 1, and a block written in the wrong place shows
// up.
std::string Binary(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919 + (i >> 9)) & 0xFF);
    return bytes;
}

class VxBrowse : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test browses to an origin
    // that has no port.
    void SetUp() override { ASSERT_NE(m_origin.Port(), 0) << m_origin.Problem(); }
    std::string Url(const std::string& path) const { return "http://" + m_origin.Authority() + path; }

    vxtest::NginxOrigin m_origin;
};

TEST_F(VxBrowse, GetThroughTheSystemHttpProtocolLogsEveryCallAndKeepsTheBody) {
    const std::string bytes = Binary(150'000);
    m_origin.WriteFile("/picture.png", bytes);
    const Browsed run = Browse({"get", Url("/picture.png")});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // Compared inside EXPECT_TRUE, so that a mismatch prints the two sizes and not 150000 bytes of
    // binary data.
    EXPECT_TRUE(run.body == bytes) << "byte for byte: " << run.body.size() << " of " << bytes.size();
    EXPECT_NE(
        run.result.out.find("result 0x00000000 error 0 status 200 bytes 150000 type image/png protocol " +
                            std::string(kHttpProtocol)),
        std::string::npos)
        << run.result.out;

    EXPECT_TRUE(Contains(Calls(run.log, "CreateBinding"), std::string("\"protocol\":\"") + kHttpProtocol));
    EXPECT_TRUE(Contains(Calls(run.log, "ReportProgress"), "\"status\":13,\"text\":\"image/png\""));
    EXPECT_TRUE(Contains(Calls(run.log, "ReportData"), "\"flags\":1,"));
    // The flags are a sum of bits: 12 is BSCF_LASTDATANOTIFICATION (4) plus
    // BSCF_DATAFULLYAVAILABLE (8), and the progress must then equal the size of the file.
    EXPECT_TRUE(Contains(Calls(run.log, "ReportData"), "\"flags\":12,\"progress\":150000"));
    EXPECT_TRUE(Contains(Calls(run.log, "ReportResult"), "\"result\":\"0x00000000\""));
    const std::vector<std::string> reads = Calls(run.log, "Read");
    ASSERT_FALSE(reads.empty());
    EXPECT_TRUE(std::all_of(reads.begin(), reads.end(), [](const std::string& line) {
        return line.find("\"thread\":\"binding\"") != std::string::npos;
    })) << "the protocol is read on the binding thread only";
    EXPECT_TRUE(reads.back().find("\"hr\":\"0x00000001\"") != std::string::npos) << "read until S_FALSE";
    // After the result: the status, type and date, then the end of the binding.
    const auto at = [&](const std::string& call) {
        // Gives the index of the first line of a call, or the size of the log when there is none,
        // so an absent call on the left of a comparison below fails it.
        return std::find_if(
                   run.log.begin(), run.log.end(),
                   [&](const std::string& line) { return line.starts_with("{\"call\":\"" + call + "\""); }) -
               run.log.begin();
    };
    EXPECT_LT(at("ReportResult"), at("QueryInfo"));
    EXPECT_LT(at("QueryInfo"), at("UnlockRequest"));
    EXPECT_LT(at("UnlockRequest"), at("Terminate"));
    EXPECT_LT(at("Terminate"), at("Release"));
    EXPECT_TRUE(Contains(Calls(run.log, "QueryInfo"), "\"query\":\"lastModified\",\"hr\":\"0x00000000\""));

    // The response went into the cache; the next get is answered from it.
    const Browsed again = Browse({"get", Url("/picture.png")});
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    EXPECT_TRUE(again.body == bytes);
    EXPECT_TRUE(Contains(Calls(again.log, "ReportProgress"), "\"status\":10,")) << "using the cached copy";
}

TEST_F(VxBrowse, APersistentCookieReachesTheNextProcessASessionCookieAndAForeignOneDoNot) {
    // Each Browse is a process of its own, so a cookie held only in memory is gone by the next
    // one. The three pages each stand for one kind of cookie, and the last request must carry the
    // persistent one alone.
    for (const char* page : {"/vx/cookie/persistent", "/vx/cookie/session", "/vx/cookie/foreign"})
        ASSERT_EQ(Browse({"get", Url(page)}).result.status, 0) << page;
    EXPECT_EQ(Browse({"get", Url("/vx/cookies")}).body, "cookies: kept=1\n");
}

TEST_F(VxBrowse, ACancelAbortsTheBindingAndTheUserAgentIsTheOneGiven) {
    // Far larger than the limit of 1000 bytes, so the cancel comes while most of the body is still
    // outstanding.
    m_origin.WriteFile("/large.bin", Binary(4'000'000));
    const Browsed cancelled = Browse({"--cancel-after", "1000", "get", Url("/large.bin")});
    // 0x80004004 is E_ABORT, a failure code, so RunOne returns false and the program exits with 1.
    // The same code must show up as the reason given to Abort and as the result the protocol
    // reports back.
    EXPECT_EQ(cancelled.result.status, 1);
    EXPECT_NE(cancelled.result.out.find("result 0x80004004"), std::string::npos) << cancelled.result.out;
    EXPECT_TRUE(Contains(Calls(cancelled.log, "Abort"), "\"reason\":\"0x80004004\",\"hr\":\"0x00000000\""));
    EXPECT_TRUE(Contains(Calls(cancelled.log, "ReportResult"), "\"result\":\"0x80004004\""));
    EXPECT_FALSE(Calls(cancelled.log, "Terminate").empty()) << "a cancelled binding still ends";
    EXPECT_LT(cancelled.body.size(), 4'000'000u);

    const Browsed agent =
        Browse({"--user-agent", "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)", "get", Url("/vx/agent")});
    EXPECT_EQ(agent.body, "agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)\n");
}

TEST_F(VxBrowse, TheCommandModeBindsOneUrlAfterAnother) {
    m_origin.WriteFile("/a.txt", "first\n");
    m_origin.WriteFile("/b.txt", "second\n");
    const fs::path first = vxtest::NewStatePath("a"), second = vxtest::NewStatePath("b");
    vxtest::ChildProcess browser({vxtest::BinDir() + "/vxbrowse", "commands"});
    ASSERT_TRUE(browser.Started());
    browser.WriteInput("get " + Url("/a.txt") + " " + first.string() + "\n");
    // ReadLine can wait for the outcome while the process keeps running, because main ends that
    // line with endl; output to a pipe would otherwise stay in the buffer.
    EXPECT_NE(browser.ReadLine().find("result 0x00000000 error 0 status 200 bytes 6 type text/plain"),
              std::string::npos);
    // Three commands go out in one write and are still taken one line at a time: the get is
    // answered first, nonsense gets an error line without ending the loop, and quit ends it.
    browser.WriteInput("get " + Url("/b.txt") + " " + second.string() + "\nnonsense\nquit\n");
    EXPECT_NE(browser.ReadLine().find("bytes 7"), std::string::npos);
    EXPECT_EQ(browser.ReadLine().rfind("error expected", 0), 0u);
    EXPECT_EQ(browser.Finish(), 1) << "a command that was not one counts as a failure";
    EXPECT_EQ(ReadAll(first), "first\n");
    EXPECT_EQ(ReadAll(second), "second\n");
}

TEST(VxBrowsePost, ABodyAndItsTypeGoOutAsTheBrowserSendsThem) {
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    const Browsed run = Browse({"--post-type", "text/x-test", "post",
                                "http://" + origin.Authority() + "/chunked", "name=value&other=1"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // The origin sends back what was posted, so the body and type that arrive here show what went
    // out.
    EXPECT_EQ(run.body, "name=value&other=1");
    EXPECT_NE(run.result.out.find("type text/x-test"), std::string::npos) << "the type came from the headers";
    // Verb 1 is BINDVERB_POST, and name=value&other=1 is 18 bytes long, counted without a
    // terminating zero.
    EXPECT_TRUE(Contains(Calls(run.log, "GetBindInfo"), "\"verb\":1,\"bodySize\":18"));
    EXPECT_TRUE(Contains(Calls(run.log, "BeginningTransaction"), "Content-Type: text/x-test"));
}

TEST(VxBrowseProtocolClass, ReportsFromInsideStartAndOtherThreadsAreTakenOnTheBindingThread) {
    HKEY key = nullptr;
    const std::string path = std::string("CLSID\\") + kTestProtocol + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The unnamed value of InprocServer32 is where COM finds the module to load for a class.
    const std::string module = vxtest::LibDir() + "/vxbrowse_test_protocol.so";
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                   static_cast<DWORD>(module.size() + 1));
    RegCloseKey(key);

    // 48 is the smallest read size the command line accepts, so the body of some 20000 bytes
    // arrives in over 400 reads, many chances for one to land on the wrong thread.
    const Browsed run = Browse({"--protocol-class", kTestProtocol, "--quality", "30", "--header",
                                "X-Extra: 1", "--read-size", "48", "post", "vcrop://server/image", "a=b"});
    ASSERT_EQ(run.result.status, 0) << run.result.err << run.result.out;
    // rfind from position 0 matches only at the very start, so the filler dots after the headers
    // need not be spelled out. The header text ends in its own line break, and the last newline is
    // the one Start appends.
    EXPECT_EQ(run.body.rfind("verb=1\nbody=a=b\nqf=30\naccept=image/gif,image/jpeg,image/pjpeg,*/*\n"
                             "postmime=application/x-www-form-urlencoded\ncontext=yes\n"
                             "headers=Content-Type: application/x-www-form-urlencoded\r\nX-Extra: 1\r\n\n",
                             0),
              0u)
        << run.body.substr(0, 300);
    EXPECT_TRUE(run.body.ends_with("\nend\n"))
        << "every byte, though a read on the reporting thread would fail";
    EXPECT_TRUE(Contains(Calls(run.log, "ReportData"), "\"inStart\":true"));
    // The test protocol reports its result from its own thread, so this line proves that a report
    // crossed threads.
    EXPECT_TRUE(Contains(Calls(run.log, "ReportResult"), "\"thread\":\"other\""));
    const auto reads = Calls(run.log, "Read");
    EXPECT_TRUE(std::none_of(reads.begin(), reads.end(), [](const std::string& line) {
        return line.find("\"inStart\":true") != std::string::npos;
    })) << "nothing is read inside Start";
    EXPECT_TRUE(Contains(reads, "\"size\":48,")) << "reads of the size asked for";
    SHDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID");
}

TEST(VxBrowseUsage, MistakesAreRefusedWithTheUsage) {
    // In turn: no command, a get without its URL, a read size one below the least allowed, text
    // that is no CLSID, and an unknown option. The last has a value so that it gets past the check
    // for a missing one.
    for (std::vector<std::string> arguments : {std::vector<std::string>{},
                                               {"get"},
                                               {"--read-size", "47", "get", "x"},
                                               {"--protocol-class", "nonsense", "get", "x"},
                                               {"--bogus", "1"}}) {
        // Works on the loop's own copy, since the elements of an initializer list are const.
        arguments.insert(arguments.begin(), vxtest::BinDir() + "/vxbrowse");
        const vxtest::ProgramResult result = vxtest::RunProgram(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("usage: vxbrowse"), std::string::npos);
    }
}

} // namespace
