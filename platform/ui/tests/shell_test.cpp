// The shell: notification icons kept with the fields of every call and
// shown through the provider (a recording double here), the tray going away
// and coming back, and ShellExecuteA handing an address to the desktop's
// opener (a script of the test).
#include "platform/ui/tests/plain_window.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <platform/kernel.h>
#include <platform/shellapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps a copy of every icon it is shown, so a test can compare the states after each call once
// all calls are done. With present set to false it refuses icons, as if the desktop had no tray.
struct RecordingTray : IVxNotifyIconProvider {
    bool ShowIcon(const VXNOTIFYICON& icon) override {
        if (!present)
            return false;
        shown.push_back(icon);
        return true;
    }
    void RemoveIcon(HWND, UINT uID) override { removed.push_back(uID); }

    bool present = true;
    std::vector<VXNOTIFYICON> shown;
    std::vector<UINT> removed;
};

// No window or icon is behind these values; the tests only hand them on and compare them.
const HWND kOwner = reinterpret_cast<HWND>(0x1000);
const HICON kIdle = reinterpret_cast<HICON>(0x2000);
const HICON kBusy = reinterpret_cast<HICON>(0x3000);

// Fills the message, icon and tip fields whatever the flags say, so that only the flags decide
// which of them a call may use.
NOTIFYICONDATAA Data(UINT flags) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = kOwner;
    data.uID = 162;
    data.uFlags = flags;
    data.uCallbackMessage = 0x800C;
    data.hIcon = kIdle;
    std::strcpy(data.szTip, "Idle");
    return data;
}

class NotifyIcons : public testing::Test {
protected:
    void SetUp() override { VxSetNotifyIconProvider(m_tray); }
    void TearDown() override {
        // Icons outlive the fixture, so the one these tests add is deleted for the next test. The
        // call fails where the test has already removed it or never added it, and the result is
        // ignored.
        NOTIFYICONDATAA data = Data(0);
        Shell_NotifyIconA(NIM_DELETE, &data);
        VxSetNotifyIconProvider(nullptr);
    }

    std::shared_ptr<RecordingTray> m_tray = std::make_shared<RecordingTray>();
};

TEST_F(NotifyIcons, CallsAreCheckedAgainstTheIconsThatExist) {
    NOTIFYICONDATAA data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // The steps build on each other and have to run in this order: each result depends on whether
    // the steps before it left the icon in place.
    struct Step {
        const char* what;
        DWORD message;
        BOOL result;
        DWORD error;
    } steps[] = {
        {"modify before add", NIM_MODIFY, FALSE, ERROR_NOT_FOUND},
        {"delete before add", NIM_DELETE, FALSE, ERROR_NOT_FOUND},
        {"add", NIM_ADD, TRUE, 0},
        {"add again", NIM_ADD, FALSE, ERROR_ALREADY_EXISTS},
        {"modify", NIM_MODIFY, TRUE, 0},
        {"delete", NIM_DELETE, TRUE, 0},
        {"delete again", NIM_DELETE, FALSE, ERROR_NOT_FOUND},
        {"an unknown message", 7, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        SetLastError(0);
        EXPECT_EQ(Shell_NotifyIconA(step.message, &data), step.result);
        if (!step.result) {
            EXPECT_EQ(GetLastError(), step.error);
        }
    }
    // Only the successful add and modify reached the provider, and only the successful delete. The
    // refused calls were stopped before it.
    EXPECT_EQ(m_tray->shown.size(), 2u);
    EXPECT_EQ(m_tray->removed, std::vector<UINT>{162});
    // The size is checked as well: 100 bytes would not even hold the 128 of szTip.
    data.cbSize = 100;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(NotifyIcons, EachCallChangesOnlyTheFieldsItNames) {
    NOTIFYICONDATAA data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    NOTIFYICONDATAA icon = Data(NIF_ICON);
    icon.hIcon = kBusy;
    // Set without NIF_TIP in the flags, so it must not replace "Idle".
    std::strcpy(icon.szTip, "not taken");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &icon));
    NOTIFYICONDATAA tip = Data(NIF_TIP);
    // The copy has to stop at the end of the field by itself. Of the 128 bytes the last is given
    // up for the NUL, which leaves 127 characters.
    std::memset(tip.szTip, 'x', sizeof tip.szTip); // no NUL at all
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &tip));
    NOTIFYICONDATAA balloon = Data(NIF_INFO);
    std::strcpy(balloon.szInfo, "Connected");
    std::strcpy(balloon.szInfoTitle, "Client");
    balloon.uTimeout = 5000;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &balloon));

    // One entry for each call, and each entry is the whole icon with the change merged in, not
    // just the fields of that call. So the last one still has the callback message given with the
    // add.
    ASSERT_EQ(m_tray->shown.size(), 4u);
    const auto& shown = m_tray->shown;
    EXPECT_EQ(shown[0].hIcon, kIdle);
    EXPECT_EQ(shown[0].sTip, "Idle");
    EXPECT_EQ(shown[0].uCallbackMessage, 0x800Cu);
    EXPECT_EQ(shown[1].hIcon, kBusy);
    EXPECT_EQ(shown[1].sTip, "Idle") << "the tip was not named";
    EXPECT_EQ(shown[2].hIcon, kBusy);
    EXPECT_EQ(shown[2].sTip, std::string(127, 'x')) << "cut to its field";
    EXPECT_FALSE(shown[2].bBalloon);
    // The balloon belongs to the call with NIF_INFO; the entries before it have none.
    EXPECT_TRUE(shown[3].bBalloon);
    EXPECT_EQ(shown[3].sInfo, "Connected");
    EXPECT_EQ(shown[3].sInfoTitle, "Client");
    EXPECT_EQ(shown[3].uTimeout, 5000u);
    EXPECT_EQ(shown[3].uCallbackMessage, 0x800Cu);
}

TEST_F(NotifyIcons, AHiddenIconIsKeptButNotShown) {
    NOTIFYICONDATAA data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE);
    data.dwState = NIS_HIDDEN;
    // The mask says which bits of dwState count. It stays set for the calls below, so a dwState of
    // 0 there clears the hidden bit and shows the icon.
    data.dwStateMask = NIS_HIDDEN;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_TRUE(m_tray->shown.empty());
    data.dwState = 0;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
    EXPECT_EQ(m_tray->shown.size(), 1u);
    data.dwState = NIS_HIDDEN;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
    // Hiding takes the icon away from the provider, but the shell keeps it, which is why the add
    // below fails.
    EXPECT_EQ(m_tray->removed, std::vector<UINT>{162});
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data)) << "still there, hidden";
}

TEST_F(NotifyIcons, WithoutATrayNothingIsAddedUntilItComes) {
    NOTIFYICONDATAA data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // Two cases with different errors: no provider at all gives ERROR_NOT_SUPPORTED, a provider
    // that refuses the icon gives ERROR_NOT_READY.
    VxSetNotifyIconProvider(nullptr);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << "a process without a GUI";

    VxSetNotifyIconProvider(m_tray);
    m_tray->present = false;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    m_tray->present = true;
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data)) << "nothing was kept from the failed add";
}

TEST_F(NotifyIcons, ALostTrayForgetsItsIconsAndANewOneAsksForThemAgain) {
    // The icon belongs to kOwner. This window is here only to receive the message about the new
    // tray, and it has to be made on this thread for PeekMessageA to find it.
    const uitest::PlainWindow window;
    const HWND owner = window.Handle();
    ASSERT_TRUE(owner);

    NOTIFYICONDATAA data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    VxNotifyTrayLost();
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data)) << "the icon went with the tray";

    VxNotifyTrayCreated();
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, owner, 0, 0, PM_REMOVE));
    // The number of a registered message is assigned at run time, so it is asked for by name. The
    // message only tells programs of the new tray; the icon comes back through the add that
    // follows.
    EXPECT_EQ(msg.message, RegisterWindowMessageA("TaskbarCreated"));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
}

class ShellExecute : public testing::Test {
protected:
    void SetUp() override {
        // The script writes one line for each argument, so an address that was split would show up
        // as several lines. It writes to a ".part" file and renames it at the end, so once the
        // file exists under its real name it is complete.
        std::ofstream(m_opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << m_opened.string() << ".part\"\n"
                                << "mv \"" << m_opened.string() << ".part\" \"" << m_opened.string()
                                << "\"\n";
        std::filesystem::permissions(m_opener, std::filesystem::perms::owner_all);
        setenv("VX_URL_OPENER", m_opener.c_str(), 1);
    }
    // Also clears the path that the last case of the refusal test puts there.
    void TearDown() override { unsetenv("VX_URL_OPENER"); }

    const std::filesystem::path m_opener = vxtest::NewStatePath("opener");
    const std::filesystem::path m_opened = vxtest::NewStatePath("opened");
};

TEST_F(ShellExecute, TheAddressGoesToTheOpenerAsOneArgument) {
    // The "&", the "?" and the blank would be split or interpreted if the address went through a
    // shell unquoted.
    const char* address = "http://help.example.net/client?a=1&b=2 3";
    const HINSTANCE result = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, 1);
    // ShellExecuteA reports success by a value above 32; the error codes are at or below it.
    EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
    // The opener runs as a process of its own, so its file may appear only after the call has
    // returned.
    ASSERT_TRUE(vxtest::Eventually([&] { return std::filesystem::exists(m_opened); }));
    std::stringstream text;
    text << std::ifstream(m_opened).rdbuf();
    EXPECT_EQ(text.str(), std::string(address) + "\n");
}

TEST_F(ShellExecute, WhatCannotBeOpenedIsRefused) {
    struct Case {
        const char* what;
        const char* verb;
        const char* file;
        const char* opener;
        INT_PTR result;
    } cases[] = {
        {"an unknown verb", "print", "http://a/", nullptr, SE_ERR_NOASSOC},
        {"no file", nullptr, "", nullptr, SE_ERR_FNF},
        {"a file the opener would read as an option", "open", "--help", nullptr, SE_ERR_FNF},
        {"no opener", nullptr, "http://a/", "/nonexistent/opener", SE_ERR_NOASSOC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null opener leaves the setting as it is. The case that sets a path has to stay last,
        // because its value would remain for the cases after it.
        if (c.opener)
            setenv("VX_URL_OPENER", c.opener, 1);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, c.verb, c.file, nullptr, nullptr, 1)),
                  c.result);
    }
    EXPECT_FALSE(std::filesystem::exists(m_opened));
}

} // namespace
