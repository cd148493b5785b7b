/*
 * Tests the parsing of single answer lines and the taking of answers out of a script file. The
 * parser is tried on its own, line by line; the file tests write a script, take from it and read
 * back what is left, since a take removes the answer from the file itself. The last test runs
 * several helper processes on one script, where the file is the only state they share. The tests
 * that need a script all use the same path and write it afresh first.
 */
#include "ui/prompt_script.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using platform::ScriptAnswer;

std::string Script() {
    return vxtest::StateRoot() + "/prompt.script";
}

// The stream is a temporary, flushed and closed at the end of its statement, so the text is on
// disk before the permissions are set and before anything reads it. Binary mode keeps a "\r\n" in
// a test's text as it is.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PromptScript, AnswerLinesParse) {
    using Kind = ScriptAnswer::Kind;
    struct Case {
        const char* line;
        Kind kind;
        // An empty optional means that the line did not name the field, which is not the same as
        // an empty value: "ok bob -" gives the password "", while "ok nosave alice" gives no
        // password at all.
        std::optional<std::string> user, password, domain;
        std::optional<bool> save;
        DWORD error;
    } cases[] = {
        {"ok", Kind::Ok, {}, {}, {}, {}, 0},
        {"ok alice s3cret", Kind::Ok, "alice", "s3cret", {}, {}, 0},
        {"ok alice s3cret save", Kind::Ok, "alice", "s3cret", {}, true, 0},
        {"ok nosave alice", Kind::Ok, "alice", {}, {}, false, 0},
        {"ok bob - domain=CORP", Kind::Ok, "bob", "", "CORP", {}, 0},
        {"  ok\tcarol  pass%20word ", Kind::Ok, "carol", "pass word", {}, {}, 0},
        {"ok %73ave", Kind::Ok, "save", {}, {}, {}, 0},
        {"cancel", Kind::Cancel, {}, {}, {}, {}, 0},
        {"hang", Kind::Hang, {}, {}, {}, {}, 0},
        {"fail", Kind::Fail, {}, {}, {}, {}, ERROR_INVALID_FUNCTION},
        {"fail 1223", Kind::Fail, {}, {}, {}, {}, 1223},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string reason;
        const std::optional<ScriptAnswer> answer = platform::ParseScriptAnswer(c.line, reason);
        ASSERT_TRUE(answer.has_value()) << reason;
        EXPECT_EQ(answer->kind, c.kind);
        EXPECT_EQ(answer->user, c.user);
        EXPECT_EQ(answer->password, c.password);
        EXPECT_EQ(answer->domain, c.domain);
        EXPECT_EQ(answer->save, c.save);
        EXPECT_EQ(answer->error, c.error);
    }
}

TEST(PromptScript, LinesThatAreNoAnswerSayWhy) {
    // Words are case-sensitive, surplus words are refused and an error number has to be positive.
    for (const char* line : {"", "   ", "OK", "yes alice", "ok a b c", "ok a%zz", "cancel now", "hang 5",
                             "fail x", "fail 0", "fail 5 6", "fail -1"}) {
        SCOPED_TRACE(line);
        std::string reason;
        EXPECT_FALSE(platform::ParseScriptAnswer(line, reason).has_value());
        EXPECT_FALSE(reason.empty());
    }
}

TEST(PromptScript, EachTakeCutsTheFirstAnswerAndWhatPrecedesIt) {
    WriteFile(Script(), "# two logins\n\nok alice a\r\n  \ncancel\n# trailing comment\n");
    std::optional<std::string> line;
    ASSERT_TRUE(platform::TakeScriptLine(Script(), line));
    EXPECT_EQ(line, "ok alice a");
    // The first take removed the comment, the blank line and the answer with its "\r\n". The line
    // of two spaces stays, as it comes after the answer; the next take drops it on its way to
    // "cancel".
    EXPECT_EQ(ReadFile(Script()), "  \ncancel\n# trailing comment\n");
    ASSERT_TRUE(platform::TakeScriptLine(Script(), line));
    EXPECT_EQ(line, "cancel");
    ASSERT_TRUE(platform::TakeScriptLine(Script(), line));
    EXPECT_FALSE(line.has_value()) << "only a comment was left";
    EXPECT_EQ(ReadFile(Script()), "");

    WriteFile(Script(), "hang"); // a last line without its end
    ASSERT_TRUE(platform::TakeScriptLine(Script(), line));
    EXPECT_EQ(line, "hang");

    SetLastError(0);
    EXPECT_FALSE(platform::TakeScriptLine(vxtest::StateRoot() + "/no-such-script", line));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The link's target exists, so the refusal is due to the link and not to a missing file.
    std::filesystem::create_symlink(Script(), vxtest::StateRoot() + "/link.script");
    EXPECT_FALSE(platform::TakeScriptLine(vxtest::StateRoot() + "/link.script", line));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "never through a link";
}

// Processes that prompt at once take every answer exactly once.
TEST(PromptScript, ProcessesConsumeOneScriptInOrderAndNeverTwice) {
    // 4 * 25 = 100 answers for as many prompts, so the script has to end up empty with no prompt
    // left without an answer.
    constexpr int kProcesses = 4, kPromptsEach = 25;
    std::string script;
    for (int i = 0; i < kProcesses * kPromptsEach; ++i)
        script += "ok user" + std::to_string(i) + " pw\n";
    WriteFile(Script(), script);

    const vxtest::ChildEnvironment environment{{}, {"VX_PROMPT_SCRIPT=" + Script()}};
    std::vector<std::unique_ptr<vxtest::ChildProcess>> children;
    // All children are started before the first is waited for, so that their takes can overlap.
    for (int i = 0; i < kProcesses; ++i)
        children.push_back(std::make_unique<vxtest::ChildProcess>(
            std::vector<std::string>{vxtest::BinDir() + "/prompt_test_helper", std::to_string(kPromptsEach)},
            environment));
    // A multiset keeps duplicates. Its size counts the answers given, and the set built from it
    // below is smaller if one was given twice.
    std::multiset<std::string> taken;
    for (auto& child : children) {
        ASSERT_EQ(child->Finish(), 0) << child->ErrorOutput();
        std::istringstream lines(child->Output());
        std::string result, user;
        std::vector<int> order;
        while (lines >> result >> user) {
            EXPECT_EQ(result, "1");
            taken.insert(user);
            // Cuts off "user", so "user17" gives 17. Compared as text, "user10" would sort before
            // "user9". Gaps are expected, as the other processes take answers in between.
            order.push_back(std::stoi(user.substr(4)));
        }
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "each process gets them in script order";
    }
    EXPECT_EQ(taken.size(), static_cast<size_t>(kProcesses * kPromptsEach));
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size())
        << "an answer given twice";
    EXPECT_EQ(ReadFile(Script()), "");
}

} // namespace
