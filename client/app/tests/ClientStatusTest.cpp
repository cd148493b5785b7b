// The tray's status over time: notices of the proxy's connections turned
// into per-protocol texts and into the tray state and tooltip at each tick,
// in both languages; and each state's look on a tray that records it.
#include "client/app/ClientStatus.h"
#include "client/app/TrayStates.h"
#include "client/app/tests/RecordingTray.h"
#include "client/proxy/StatusNotice.h"

#include <platform/resources.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using clienttest::Icon;
using clienttest::PumpUntil;

// The protocol's index in a notice. It also ranks the errors: of several failing protocols the
// lowest index gives the tooltip. Both mail protocols use the text "Internet Mail".
constexpr int kHTTP = 0, kPOP3 = 1, kSMTP = 2;

class ClientStatus : public testing::Test {
protected:
    void SetUp() override {
        SetThreadUILanguage(VX_LANGID_ENGLISH);
        m_status = std::make_unique<CClientStatus>();
        m_status->SetApplication("Velorix Torlesk Client", "1.00.00.00");
    }
    // The language belongs to the thread and not to the fixture, so it would otherwise stay set
    // for the tests that follow.
    void TearDown() override { SetThreadUILanguage(0); }

    void Notice(int kind, int index, DWORD hr = 0) {
        // The cast to LONG makes an error such as 0x86010003 negative before it is widened, so a
        // 64-bit LPARAM holds it with its sign extended, as an HRESULT is.
        m_status->OnStatus(StatusWParam(kind, index), static_cast<LPARAM>(static_cast<LONG>(hr)));
    }

    std::unique_ptr<CClientStatus> m_status;
};

TEST_F(ClientStatus, ErrorNoticesGiveTheProtocolItsText) {
    // All cases run on one status object. The refused logins are tried at both ends of their
    // range, 0x86010002 and 0x86010009, and one step beyond each end.
    struct Case {
        DWORD hr;
        int index;
        std::string text; // empty: the notice changes nothing
    } cases[] = {
        {0x83E80007, kHTTP, "Web Browsing: No active connection available."},
        {0x83E80008, kSMTP, "Internet Mail: No active dial-up connection available."},
        {0x83E82742, kHTTP, "Web Browsing: Velorix Torlesk Client is not connected."},
        {0x83E8274D, kPOP3, "Internet Mail: Velorix Torlesk Client is not connected."},
        {0x83E82AF9, kHTTP, "Web Browsing: Velorix Torlesk Client is not connected."},
        {0x86010002, kHTTP, "Web Browsing: Can't Authenticate Velorix Torlesk Client Server."},
        {0x86010003, kPOP3, "Internet Mail: Can't Authenticate Velorix Torlesk Client Server."},
        {0x86010009, kSMTP, "Internet Mail: Can't Authenticate Velorix Torlesk Client Server."},
        {0x86010001, kHTTP, ""}, // just outside the refusals
        {0x8601000A, kHTTP, ""},
        {0x83E82744, kHTTP, ""}, // a socket error not in the list
        {0x80004005, kPOP3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hr);
        for (int index : {kHTTP, kPOP3, kSMTP}) { // a start clears a protocol's status
            Notice(VP_STATUS_STARTED, index);
            // Takes the count of connections back to zero. With one still counted the tick below
            // would give the active state and not the error.
            Notice(VP_STATUS_ENDED, index);
        }
        Notice(VP_STATUS_ERROR, c.index, c.hr);
        EXPECT_EQ(m_status->GetStatusText(c.index), c.text);
        const STrayTick tick = m_status->OnTimer(FALSE);
        EXPECT_EQ(tick.nNewState, c.text.empty() ? TRAY_IDLE : TRAY_ERROR);
        if (!c.text.empty()) {
            EXPECT_EQ(tick.sTooltip, c.text);
            EXPECT_EQ(m_status->GetOverallError(), static_cast<HRESULT>(c.hr));
        }
    }
}

TEST_F(ClientStatus, ARefusedMailLoginShowsTheErrorStateAtTheNextTick) {
    Notice(VP_STATUS_STARTED, kPOP3);
    Notice(VP_STATUS_ERROR, kPOP3, 0x86010003);
    EXPECT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_ACTIVE) << "the connection still runs";
    Notice(VP_STATUS_ENDED, kPOP3);
    // The end of the connection lets the error through. The old state is the one the tick before
    // reported.
    const STrayTick tick = m_status->OnTimer(FALSE);
    EXPECT_EQ(tick.nOldState, TRAY_ACTIVE);
    EXPECT_EQ(tick.nNewState, TRAY_ERROR);
    EXPECT_EQ(tick.sTooltip, "Internet Mail: Can't Authenticate Velorix Torlesk Client Server.");
    EXPECT_EQ(m_status->StopState(), TRAY_STOPPED_ERROR) << "a stop after an error";
}

TEST_F(ClientStatus, AConnectionWithoutNoticesForAMinuteNoLongerKeepsTheTrayBusy) {
    Notice(VP_STATUS_STARTED, kHTTP);
    // The notice comes before tick 30, so ticks 30 to 60 are the first 31 of a new minute. Without
    // it the minute begun by the start would end with this loop, and the next tick would be idle.
    for (int tick = 1; tick <= CClientStatus::kActivityCountdown; ++tick) {
        SCOPED_TRACE(tick);
        if (tick == 30)
            Notice(VP_STATUS_ACTIVITY, kHTTP); // starts the minute again
        ASSERT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_ACTIVE);
    }
    // 31 ticks since the activity notice; the 60th ends its minute.
    for (int tick = 32; tick < 60; ++tick)
        ASSERT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_ACTIVE) << tick;
    EXPECT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_ACTIVE) << "the minute ends: the count is dropped";
    const STrayTick idle = m_status->OnTimer(FALSE);
    EXPECT_EQ(idle.nNewState, TRAY_IDLE) << "although no ended notice came";
    EXPECT_EQ(idle.sTooltip, "Velorix Torlesk Client 1.00.00.00");
}

TEST_F(ClientStatus, EndedNoticesNeverTakeTheCountBelowZero) {
    // Were these two counted as -2, the one start that follows would bring the total to only -1,
    // and the tick would not show the active state.
    Notice(VP_STATUS_ENDED, kHTTP);
    Notice(VP_STATUS_ENDED, kHTTP);
    Notice(VP_STATUS_STARTED, kSMTP);
    EXPECT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_ACTIVE);
    Notice(VP_STATUS_ENDED, kSMTP);
    EXPECT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_IDLE);
}

TEST_F(ClientStatus, NoticesTheProgramDoesNotKnowChangeNothing) {
    // Index 3 is one past the last protocol and 0xFFFF the largest a 16-bit word holds; neither
    // may be used to reach a protocol's status.
    Notice(VP_STATUS_ERROR, 3, 0x86010003);        // protocol index 3
    Notice(VP_STATUS_STARTED, 0xFFFF);             // and beyond
    m_status->OnStatus(StatusWParam(4, kHTTP), 0); // kind 4
    EXPECT_EQ(m_status->GetStatusText(kHTTP), "");
    const STrayTick tick = m_status->OnTimer(FALSE);
    EXPECT_EQ(tick.nNewState, TRAY_IDLE);
    EXPECT_EQ(tick.nOldState, TRAY_IDLE);
}

TEST_F(ClientStatus, OneErrorNeverTurnsTheTrayToItsErrorState) {
    Notice(VP_STATUS_ERROR, kHTTP, 0x86000015);
    // The same error without the cast to LONG, so a 64-bit LPARAM holds it as a positive number.
    // The exception must hold for both forms.
    m_status->OnStatus(StatusWParam(VP_STATUS_ERROR, kHTTP), static_cast<LPARAM>(0x86000015));
    EXPECT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_IDLE);
    // The error is not kept for a stop either, unlike the errors in the other tests, which make
    // this TRAY_STOPPED_ERROR.
    EXPECT_EQ(m_status->StopState(), TRAY_IDLE);
}

TEST_F(ClientStatus, TheFirstFailingProtocolNamesTheErrorAndANewStartClearsIt) {
    // SMTP fails before POP3 here, so the tooltip expected below shows that the order of the
    // protocols decides and not the order of the notices.
    Notice(VP_STATUS_ERROR, kSMTP, 0x83E8274D);
    Notice(VP_STATUS_ERROR, kPOP3, 0x86010003);
    STrayTick tick = m_status->OnTimer(FALSE);
    EXPECT_EQ(tick.sTooltip, "Internet Mail: Can't Authenticate Velorix Torlesk Client Server.")
        << "POP3 first";
    EXPECT_EQ(m_status->GetOverallError(), static_cast<HRESULT>(0x86010003));
    // A start clears the error of its own protocol only, so the next tick falls back to SMTP's.
    // The ended notice keeps the connection from being shown as active instead.
    Notice(VP_STATUS_STARTED, kPOP3);
    Notice(VP_STATUS_ENDED, kPOP3);
    tick = m_status->OnTimer(FALSE);
    EXPECT_EQ(tick.nNewState, TRAY_ERROR);
    EXPECT_EQ(tick.sTooltip, "Internet Mail: Velorix Torlesk Client is not connected.") << "SMTP's now";
    Notice(VP_STATUS_STARTED, kSMTP);
    Notice(VP_STATUS_ENDED, kSMTP);
    EXPECT_EQ(m_status->OnTimer(FALSE).nNewState, TRAY_IDLE);
    EXPECT_EQ(m_status->StopState(), TRAY_STOPPED_ERROR) << "the error seen stays for the stop";
}

TEST_F(ClientStatus, InDirectModeOnlyTheTooltipChanges) {
    // Outside Direct Mode this running connection would make the tick active.
    Notice(VP_STATUS_STARTED, kHTTP);
    const STrayTick tick = m_status->OnTimer(TRUE);
    EXPECT_EQ(tick.nOldState, TRAY_IDLE);
    EXPECT_EQ(tick.nNewState, TRAY_IDLE);
    EXPECT_EQ(tick.sTooltip, "Direct Mode");
}

TEST_F(ClientStatus, TextsInJapanese) {
    SetThreadUILanguage(VX_LANGID_JAPANESE);
    // A status object of its own, made after the switch of language, because the fixture's was
    // made and named in English.
    CClientStatus status;
    status.SetApplication("Velorix Torlesk クライアント", "1.00.00.00");
    status.OnStatus(StatusWParam(VP_STATUS_ERROR, kPOP3), static_cast<LPARAM>(0x86010003));
    EXPECT_EQ(status.GetStatusText(kPOP3),
              "インターネット メール: Velorix Torlesk クライアント サーバーで認証できません。");
    status.SetOverallError(E_FAIL);
    status.StopState();
    // The start clears POP3's error and the end its connection, so the tooltip is the name and
    // version again, in spite of the overall error set above.
    status.OnStatus(StatusWParam(VP_STATUS_STARTED, kPOP3), 0);
    status.OnStatus(StatusWParam(VP_STATUS_ENDED, kPOP3), 0);
    EXPECT_EQ(status.OnTimer(FALSE).sTooltip, "Velorix Torlesk クライアント 1.00.00.00");
}

TEST(TrayStates, EachStateHasItsIconAndAnimation) {
    auto tray = std::make_shared<clienttest::RecordingTray>();
    // Must be in place before the icon is created, so that the first picture is recorded too.
    VxSetNotifyIconProvider(tray);
    // The cases form a chain on one icon: each starts from the state the one before ended in, so
    // leaving an animated state is tried as well.
    struct Case {
        int from;
        int to;
        UINT icon;                // shown when the change is made
        std::set<UINT> animation; // icons shown afterwards
    } cases[] = {
        {TRAY_IDLE, TRAY_ACTIVE, 162, {129, 130, 131, 146}},
        {TRAY_ACTIVE, TRAY_ERROR, 222, {}},
        {TRAY_ERROR, TRAY_SEARCHING, 162, {245, 246, 252}},
        {TRAY_SEARCHING, TRAY_STOPPED_ERROR, 221, {}},
        {TRAY_STOPPED_ERROR, TRAY_IDLE, 162, {}},
    };
    CTrayIcon icon;
    ASSERT_TRUE(icon.Create(nullptr, 0x800C, "", Icon(162), 162));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        ShowTrayState(icon, c.from, c.to);
        EXPECT_EQ(icon.IsAnimating(), !c.animation.empty());
        // Counted right after the change, so that the pictures of earlier cases are not taken for
        // frames of this animation.
        const size_t before = tray->Shown().size();
        EXPECT_EQ(tray->Last().hIcon, Icon(c.icon));
        if (c.animation.empty())
            continue;
        ASSERT_TRUE(PumpUntil([&] {
            // Built anew at each look from what was shown since the change. The wait ends when
            // each icon of the set has appeared at least once, in whatever order; other icons are
            // ignored.
            std::set<UINT> seen;
            const auto shown = tray->Shown();
            for (size_t i = before; i < shown.size(); ++i)
                for (const UINT id : c.animation)
                    if (shown[i].hIcon == Icon(id))
                        seen.insert(id);
            return seen == c.animation;
        }));
    }
    EXPECT_FALSE(icon.IsAnimating()) << "stopped when the animated states were left";
    // Takes the recording tray out again, so that icons of later tests do not go to it.
    VxSetNotifyIconProvider(nullptr);
}

} // namespace
