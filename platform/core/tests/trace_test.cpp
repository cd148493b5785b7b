// The debug trace: which areas write, the line each trace point writes, the
// file it goes to, whole lines from many threads, and the error lines.

#include <platform/trace.h>

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_trace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The counter runs on across calls, so a repeated name still gives a path not used before in this
// process.
std::string NewPath(const std::string& name) {
    static int counter = 0;
    return vxtest::StateRoot() + "/" + name + "." + std::to_string(++counter);
}

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The text of a trace line after its timestamp, process, thread and area,
// which must be this process's, this thread's and the area given.
std::string TextOf(const std::string& line, const char* area) {
    // Seconds with six decimals, process, thread, area, then the text, which may itself contain
    // spaces.
    static const std::regex format(R"(^(\d+)\.(\d{6}) (\d+) (\d+) (\S+) (.*)$)");
    std::smatch match;
    if (!std::regex_match(line, match, format)) {
        ADD_FAILURE() << "not a trace line: " << line;
        return {};
    }
    // The thread is compared with the calling one, so TextOf suits only lines that the test's own
    // thread wrote.
    EXPECT_EQ(match[3], std::to_string(getpid()));
    EXPECT_EQ(match[4], std::to_string(gettid()));
    EXPECT_EQ(match[5], area);
    return match[6];
}

// The trace settings belong to the whole process and would outlast a test, so each test ends by
// setting up again with no areas and no file.
class Trace : public testing::Test {
protected:
    ~Trace() override { VxTraceSetup(nullptr, nullptr); }
};

// Names in a list match in either case, with blanks around them and empty items ignored. An
// unknown name brings a warning but does not disturb its neighbours: "link,bogus" still switches
// link on. "none" is no keyword and counts as unknown.
TEST_F(Trace, EachListOfAreasSwitchesOnThoseAreasOnly) {
    struct Case {
        const char* list;
        bool link;
        bool socket;
        bool warns; // of an unknown name
    } cases[] = {
        {"link", true, false, false},           {"socket", false, true, false},
        {"link,socket", true, true, false},     {"all", true, true, false},
        {" LINK , Socket ", true, true, false}, {",link,,", true, false, false},
        {"link,bogus", true, false, true},      {"", false, false, false},
        {"none", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string path = NewPath("areas");
        // Only the setup is captured, as it is the setup that must warn about a bad list.
        testing::internal::CaptureStderr();
        VxTraceSetup(c.list, path.c_str());
        const std::string warnings = testing::internal::GetCapturedStderr();
        VX_TRACE(VxTraceLink, "link point");
        VX_TRACE(VxTraceSocket, "socket point");

        std::vector<std::string> expected;
        if (c.link)
            expected.push_back("link point");
        if (c.socket)
            expected.push_back("socket point");
        std::vector<std::string> texts;
        // The text "link point" follows its area, so a link line contains " link " with blanks on
        // both sides and a socket line does not.
        for (const std::string& line : vxtest::ReadLines(path))
            texts.push_back(TextOf(line, line.find(" link ") != std::string::npos ? "link" : "socket"));
        EXPECT_EQ(texts, expected);
        // Without an area on, the file is not even made.
        EXPECT_EQ(std::filesystem::exists(path), c.link || c.socket);
        // Compared as a yes or no, so an unexpected warning fails as surely as a missing one.
        EXPECT_EQ(warnings.find("unknown area") != std::string::npos, c.warns) << warnings;
    }
}

TEST_F(Trace, TheMailAreaIsOneOfItsOwnAndPartOfAll) {
    for (const char* list : {"mail", "all"}) {
        SCOPED_TRACE(list);
        const std::string path = NewPath("mail");
        VxTraceSetup(list, path.c_str());
        VX_TRACE(VxTraceMail, "pop3 command 1: USER");
        VX_TRACE(VxTraceLink, "link point");
        const std::vector<std::string> lines = vxtest::ReadLines(path);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(TextOf(lines[0], "mail"), "pop3 command 1: USER");
        // The link point adds a second line under "all" and none under "mail".
        EXPECT_EQ(lines.size(), std::string(list) == "all" ? 2u : 1u);
    }
}

TEST_F(Trace, APointThatIsOffEvaluatesNothing) {
    const std::string path = NewPath("off");
    VxTraceSetup("socket", path.c_str());
    int evaluated = 0;
    // The area is tested before the arguments are evaluated, so a costly argument or one with side
    // effects does nothing while the area is off.
    VX_TRACE(VxTraceLink, "%d", ++evaluated);
    EXPECT_EQ(evaluated, 0);
    VX_TRACE(VxTraceSocket, "%d", ++evaluated);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(vxtest::ReadLines(path).size(), 1u);
}

TEST_F(Trace, ALineCarriesMonotonicTimeProcessThreadAreaAndTheTextOnOneLine) {
    const std::string path = NewPath("format");
    VxTraceSetup("link", path.c_str());
    VX_TRACE(VxTraceLink, "out ch=%u type=%s size=%u", 3u, "DATA", 1080u);
    // The newline, carriage return and DEL must come out as \x0A, \x0D and \x7F.
    VX_TRACE(VxTraceLink, "server text \"%s\"", "two\nlines\r\x7f");
    // Far beyond the longest text kept: 1000 characters and "..." are expected.
    VX_TRACE(VxTraceLink, "%s", std::string(5000, 'x').c_str());
    // Joined at once, so that this line is the fourth and last in the file.
    std::thread([] { VX_TRACE(VxTraceLink, "from another thread"); }).join();

    const std::vector<std::string> lines = vxtest::ReadLines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(TextOf(lines[0], "link"), "out ch=3 type=DATA size=1080");
    // Control characters cannot break a line in two.
    EXPECT_EQ(TextOf(lines[1], "link"), R"(server text "two\x0Alines\x0D\x7F")");
    EXPECT_EQ(TextOf(lines[2], "link"), std::string(1000, 'x') + "...");
    // TextOf would reject this line for its thread number, so its parts are looked for directly.
    EXPECT_NE(lines[3].find(" link from another thread"), std::string::npos);
    // This thread's number must not stand before the area. In the main thread it equals the
    // process number, but that field is followed by a thread number and not by the area, so it
    // cannot match.
    EXPECT_EQ(lines[3].find(" " + std::to_string(gettid()) + " link"), std::string::npos);
    // The timestamps never go back.
    const auto seconds = [](const std::string& line) { return std::stod(line.substr(0, line.find(' '))); };
    // Equal times are allowed, as two lines may fall within the same microsecond.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(seconds(lines[i - 1]), seconds(lines[i]));
}

TEST_F(Trace, TheFileIsPrivateAndAppendedToAndALinkIsNotFollowed) {
    const std::string path = NewPath("file");
    { std::ofstream(path) << "kept\n"; }
    chmod(path.c_str(), 0600);
    VxTraceSetup("link", path.c_str());
    VX_TRACE(VxTraceLink, "appended");
    const std::vector<std::string> lines = vxtest::ReadLines(path);
    // The earlier content must survive setup, so the file is opened for appending and not
    // truncated.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "kept");

    const std::string fresh = NewPath("fresh");
    VxTraceSetup("link", fresh.c_str());
    struct stat st {};
    // No trace point has run since the setup, so it is the setup that makes the file.
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A symbolic link in the file's place: its target stays untouched and the
    // trace goes to stderr instead.
    const std::string target = NewPath("target");
    { std::ofstream(target) << "target\n"; }
    const std::string link = NewPath("link");
    std::filesystem::create_symlink(target, link);
    // Starts before the setup, so that both the complaint about the file and the redirected trace
    // line are caught.
    testing::internal::CaptureStderr();
    VxTraceSetup("link", link.c_str());
    VX_TRACE(VxTraceLink, "not through the link");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Contents(target), "target\n");
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_NE(err.find(" link not through the link\n"), std::string::npos) << err;
}

// Eight threads write numbered lines of known content to one file, and each line is then rebuilt
// from its numbers and compared.
TEST_F(Trace, ConcurrentWritersNeverInterleaveLines) {
    const std::string path = NewPath("threads");
    VxTraceSetup("all", path.c_str());
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Lengths up to the longest text, so lines need several
                // buffer-fulls of a naive writer.
                const std::string payload(static_cast<size_t>(i * 37 % 980), static_cast<char>('a' + t));
                // Odd writers use link and even ones socket, so both areas compete for the same
                // file. A payload has at most 979 letters; with a prefix such as "w7 1999 " the
                // text stays below the 1000 characters at which it would be cut.
                VX_TRACE(t % 2 ? VxTraceLink : VxTraceSocket, "w%d %d %s", t, i, payload.c_str());
            }
        });
    }
    for (auto& writer : writers)
        writer.join();

    // One digit is enough for the writer, as there are 8. The payload may be empty: i = 0 and i =
    // 980 both give length 0.
    static const std::regex format(R"(^\d+\.\d{6} \d+ \d+ (link|socket) w(\d) (\d+) ([a-z]*)$)");
    // The number each writer's next line must carry. Lines of different writers may mix in any
    // order, but those of one writer must stay in sequence.
    std::vector<int> next(kThreads, 0);
    const std::vector<std::string> lines = vxtest::ReadLines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, format)) << line.substr(0, 120);
        const int t = std::stoi(match[2]);
        const int i = std::stoi(match[3]);
        ASSERT_EQ(i, next[t]++) << "thread " << t << " lost or reordered a line";
        // The letter tells the writer and the length follows from i, so a piece of another line
        // would show here.
        EXPECT_EQ(match[4], std::string(static_cast<size_t>(i * 37 % 980), static_cast<char>('a' + t)));
        EXPECT_EQ(match[1], t % 2 ? "link" : "socket");
    }
}

TEST_F(Trace, AnErrorLineGoesToStderrAndIntoTheTraceWhileItIsOn) {
    struct Case {
        const char* areas;
        bool toFile;
        bool plainOnStderr; // "vxcomm: text"
        bool traceOnStderr; // the trace's format, area "error"
        bool inFile;
    } cases[] = {
        {"", true, true, false, false},
        {"link", true, true, false, true},
        {"link", false, false, true, false},
    };
    // With the trace off, the error is a plain line on stderr. With the trace in a file it goes to
    // both places. With the trace on stderr it appears there once, in the trace's format, and not
    // a second time as plain text.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.areas) + (c.toFile ? " to a file" : " to stderr"));
        const std::string path = NewPath("error");
        VxTraceSetup(c.areas, c.toFile ? path.c_str() : nullptr);
        // Starts after the setup, so err holds nothing but what VxTraceError writes.
        testing::internal::CaptureStderr();
        VxTraceError("vxcomm", "the window could not be started (0x%08X)", 0x80070008u);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string text = "vxcomm: the window could not be started (0x80070008)";
        EXPECT_EQ(err == text + "\n", c.plainOnStderr) << err;
        EXPECT_EQ(err.find(" error " + text + "\n") != std::string::npos, c.traceOnStderr) << err;
        const std::vector<std::string> lines = vxtest::ReadLines(path);
        // When the trace goes to stderr, nothing is ever written to path, and no lines are
        // expected from it.
        EXPECT_EQ(lines.size(), c.inFile ? 1u : 0u);
        if (c.inFile && !lines.empty()) {
            // The area is "error" although the list names only link, so errors need no area of
            // their own switched on.
            EXPECT_EQ(TextOf(lines[0], "error"), text);
        }
    }
}

// The environment's settings, read by a program at its first trace point.
TEST_F(Trace, AProgramReadsItsSettingsFromTheEnvironment) {
    // This process has already been set up through VxTraceSetup, so a separate program has to show
    // what the environment alone does.
    struct Case {
        const char* areas; // VX_TRACE, or null when unset
        std::vector<std::string> expected;
    } cases[] = {
        {"link", {"link from the environment", "error helper: an error"}},
        {"all", {"link from the environment", "socket from the environment", "error helper: an error"}},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.areas ? c.areas : "unset");
        const std::string path = NewPath("env");
        // VX_TRACE is named here so that a value in the test's own environment does not reach the
        // helper, which would spoil the unset row.
        vxtest::ChildEnvironment environment{{"VX_TRACE"}, {"VX_TRACE_FILE=" + path}};
        if (c.areas)
            environment.set.push_back(std::string("VX_TRACE=") + c.areas);
        const vxtest::ProgramResult helper =
            vxtest::RunProgram({vxtest::BinDir() + "/trace_test_helper"}, environment);
        ASSERT_EQ(helper.status, 0);

        std::vector<std::string> texts;
        for (const std::string& line : vxtest::ReadLines(path)) {
            // area and text, after timestamp, process and thread
            size_t at = line.find(' ');
            // The first find stops after the timestamp, this one after the process, and the one
            // below after the thread: "5.000001 7 8 link text" leaves "link text".
            at = line.find(' ', at + 1);
            texts.push_back(line.substr(line.find(' ', at + 1) + 1));
        }
        EXPECT_EQ(texts, c.expected);
        // The trace goes to a file, so the error line is on stderr as well.
        EXPECT_EQ(helper.err, "helper: an error\n");
    }
}

} // namespace
