// Message boxes and the file-open dialog through their provider: the script
// that tests write for real processes, an installed provider, nobody, the
// thread's cancel event, and what GetOpenFileNameA hands back.
#include "platform/ui/tests/prompt_files.h"
#include "tests/support/vxtest.h"

#include <platform/kernel.h>
#include <platform/ui.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using prompttest::ReadFile;
using prompttest::WriteFile;

// Points the scripted dialog provider at a script and a log in the test's state directory, then
// calls MessageBoxA and GetOpenFileNameA as a program would. A script line is the answer to one
// dialog, and the log gets a line for each one answered. Tests that need other conditions remove
// the script variable, signal the thread's cancel event or install a provider of their own. All of
// this is process or thread state, so TearDown puts it back for the next test.
class Dialogs : public testing::Test {
protected:
    void SetUp() override {
        setenv("VX_DIALOG_SCRIPT", m_script.c_str(), 1);
        setenv("VX_DIALOG_LOG", m_log.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_DIALOG_SCRIPT");
        unsetenv("VX_DIALOG_LOG");
        VxSetDialogProvider(nullptr);
        SetThreadPromptCancelEvent(nullptr);
    }

    const std::string m_script = vxtest::StateRoot() + "/dialog.script";
    const std::string m_log = vxtest::StateRoot() + "/dialog.log";
};

TEST_F(Dialogs, ScriptedBoxesTakeTheButtonsTheyOffer) {
    struct Case {
        std::string line;
        UINT type;
        int answer;
        DWORD error;
    } cases[] = {
        {"box ok", MB_OK, IDOK, 0},
        {"box yes", MB_YESNO | MB_ICONQUESTION, IDYES, 0},
        {"  box   no  ", MB_YESNO, IDNO, 0},
        {"box cancel", MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL, 0},
        {"box ignore", MB_ABORTRETRYIGNORE, IDIGNORE, 0},
        {"box yes", MB_OK, 0, ERROR_INVALID_DATA},           // not a button of the box
        {"box maybe", MB_YESNO, 0, ERROR_INVALID_DATA},      // no answer at all
        {"file /tmp/a.jpg", MB_OK, 0, ERROR_INVALID_DATA},   // an answer for another dialog
        {"box yes please", MB_YESNO, 0, ERROR_INVALID_DATA}, // more words
        {"", MB_YESNOCANCEL, IDCANCEL, 0},                   // nothing left: the Escape answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Rewritten for each case, so a line that an earlier case left unused cannot answer this
        // one.
        WriteFile(m_script, c.line + "\n");
        SetLastError(0);
        EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", c.type), c.answer);
        // The last error is compared only where the box fails; an answered box promises nothing
        // about it.
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(Dialogs, EscapeAnswers) {
    struct Case {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL, IDCANCEL},
                 {MB_YESNO, IDNO},
                 {MB_YESNOCANCEL, IDCANCEL},
                 {MB_RETRYCANCEL, IDCANCEL},
                 {MB_ABORTRETRYIGNORE, IDABORT}};
    // SetUp named a script; without it, and with no provider installed, there is nobody to ask.
    unsetenv("VX_DIALOG_SCRIPT");
    for (const auto& c : cases) {
        // The icon and default-button bits are mixed in to show that the answer depends on the
        // button set alone: MB_YESNO gives IDNO with or without them.
        EXPECT_EQ(VxEscapeAnswer(c.type | MB_ICONSTOP | MB_DEFBUTTON2), c.answer);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "Nobody sees this", "Alone", c.type), c.answer) << "nobody to ask";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "message box: Alone: Nobody sees this\n");
    }
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 6), 0) << "no such button set";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A signalled cancel event answers a box without asking, as a stop would.
TEST_F(Dialogs, TheThreadsCancelEventAnswersWithoutAsking) {
    WriteFile(m_script, "box ok\nfile /tmp/a\n");
    // Manual-reset and signalled from the start, so it is still signalled for the file dialog
    // after the box has seen it.
    HANDLE cancel = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(SetThreadPromptCancelEvent(cancel));
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OKCANCEL), IDCANCEL);
    char file[64] = "";
    OPENFILENAMEA ofn{};
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    // No extended error: the caller sees a cancelled dialog, not a failed one.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(ReadFile(m_script), "box ok\nfile /tmp/a\n") << "no answer taken";
    CloseHandle(cancel);
}

TEST_F(Dialogs, TheLogSaysWhatWasShownAndAnswered) {
    // A space separates words in the script, so one inside a path is written %20; it comes back
    // decoded in the file buffer and encoded again in the log.
    WriteFile(m_script, "box no\nfile /tmp/my%20file.jpg\nnofile\n");
    MessageBoxA(nullptr, "Close it?", "Confirm Close", MB_YESNO);
    char file[64] = "";
    OPENFILENAMEA ofn{};
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = "Open";
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "/tmp/my file.jpg");
    // The "nofile" line cancels the dialog, which the log records as answer=cancel.
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    const std::string pid = "pid=" + std::to_string(GetCurrentProcessId()) + " ";
    EXPECT_EQ(ReadFile(m_log), pid + "box caption=Confirm%20Close text=Close%20it? answer=no\n" + pid +
                                   "file title=Open answer=/tmp/my%20file.jpg\n" + pid +
                                   "file title=Open answer=cancel\n");
}

// What the file dialog is given from the block, and what it hands back.
TEST_F(Dialogs, TheFileDialogsBlockInAndOut) {
    struct Provider : IVxDialogProvider {
        int MessageBox(const VXMESSAGEBOX&, HANDLE) override { return IDOK; }
        BOOL ChooseFile(VXFILEDIALOG& dialog, HANDLE) override {
            // Copied before sFile is overwritten, so seen keeps what the caller's block was turned
            // into.
            seen = dialog;
            dialog.sFile = answer;
            // An empty answer stands for a cancelled dialog.
            return !answer.empty();
        }
        VXFILEDIALOG seen;
        std::string answer;
    };
    auto provider = std::make_shared<Provider>();
    VxSetDialogProvider(provider);

    // Offsets count from the start of the path: "/home/u/" is 8 characters, so the name starts at
    // 8, and "pic.one." is 8 more, so the extension after the last dot starts at 16. A dot in a
    // directory, as in "/home/u.d/noext", gives no extension, hence 0. "/home/u/pic.jpg" has 15
    // characters and needs 16 bytes with its terminator, so a size of 15 is one too small.
    struct Case {
        std::string answer;
        DWORD size;
        BOOL result;
        DWORD error;
        WORD offset;
        WORD extension;
        std::string title;
    } cases[] = {
        {"/home/u/pic.one.jpg", 64, TRUE, 0, 8, 16, "pic.one.jpg"},
        {"/home/u/noext", 64, TRUE, 0, 8, 0, "noext"},
        {"/home/u.d/noext", 64, TRUE, 0, 10, 0, "noext"},
        {"/home/u/pic.jpg", 15, FALSE, FNERR_BUFFERTOOSMALL, 0, 0, ""},
        {"", 64, FALSE, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        provider->answer = c.answer;
        char file[64] = "start.jpg";
        // Deliberately short: "pic.one.jpg" is cut to the 7 characters "pic.one" and a terminator,
        // while "noext" fits whole.
        char title[8] = "";
        OPENFILENAMEA ofn{};
        // Pairs of name and patterns; "Broken" is followed by an empty string where its patterns
        // would be, so two filters remain.
        ofn.lpstrFilter = "Pictures\0*.jpg;*.jpeg\0Bitmaps\0*.bmp\0Broken\0";
        ofn.nFilterIndex = 2;
        ofn.lpstrFile = file;
        ofn.nMaxFile = c.size;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = sizeof title;
        ofn.lpstrDefExt = "jpg";
        EXPECT_EQ(GetOpenFileNameA(&ofn), c.result);
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        ASSERT_EQ(provider->seen.filters.size(), 2u) << "a name without patterns ends the list";
        EXPECT_EQ(provider->seen.filters[0].second, "*.jpg;*.jpeg");
        // nFilterIndex counts from 1 and nFilter from 0, so 2 becomes 1.
        EXPECT_EQ(provider->seen.nFilter, 1u);
        EXPECT_EQ(provider->seen.sDefExt, "jpg");
        // The offsets and the title are compared only when a file was chosen.
        if (!c.result)
            continue;
        EXPECT_EQ(file, c.answer);
        EXPECT_EQ(ofn.nFileOffset, c.offset);
        EXPECT_EQ(ofn.nFileExtension, c.extension);
        EXPECT_EQ(title, c.title.substr(0, sizeof title - 1)) << "cut to its buffer";
    }
}

} // namespace
