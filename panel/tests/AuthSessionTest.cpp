/*
 * Drives CAuthSession through logins against a seeded service-account record and checks what it
 * shows, hands out and stores. A typical case seeds the record, queues the answers, then calls
 * AuthStart to take the turn, ShowDialog to prompt if needed and store the answer, and AuthEnd to
 * pass the turn on. A password goes to the registry when it is to be saved and to the session copy
 * when it is not, so both places are read back. These stores outlive a session object, hence the
 * cleanup between cases.
 */
#include "panel/auth/AuthSession.h"

#include "panel/tests/AuthTestSupport.h"
#include "runtime/SessionPassword.h"

#include <platform/kernel.h>
#include <platform/resources.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace authtest;

class AuthSession : public testing::Test {
protected:
    void SetUp() override { VxSetPromptProvider(m_provider); }
    // The provider, the session copy and the registry keys are shared beyond the fixture object,
    // so what one test leaves in them would change the next test's logins.
    void TearDown() override {
        VxSetPromptProvider(nullptr);
        RemoveSessionPassword();
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kRadiusAuth);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\AppNames");
    }
    // The prompts shown so far, forgotten by the call.
    std::vector<VXPROMPT> TakeShown() { return std::exchange(m_provider->shown, {}); }
    // Nothing means there is no copy for this user, which differs from a copy holding an empty
    // password. The password comes back still scrambled, so callers compare it with
    // Scrambled(...).
    std::optional<std::string> SessionCopy(const char* user) {
        CString password;
        return LoadSessionPassword(user, password) ? std::optional<std::string>(password.str())
                                                   : std::nullopt;
    }

    std::shared_ptr<ListProvider> m_provider = std::make_shared<ListProvider>();
};

// The first login of the first process: the session creates the turn event,
// so it holds the turn and prompts when the password is not saved.
TEST_F(AuthSession, TheFirstTurnPromptsOnlyWhenThePasswordIsNotSaved) {
    struct Case {
        const char* what;
        Account account;
        std::vector<Answer> answers;
        HRESULT result;
        bool prompted;
        std::string user, password;                        // the plain password handed out
        std::optional<std::string> storedPwd, sessionCopy; // plain
    } cases[] = {
        {"saved: the stored credentials, no prompt",
         {1, "alice", "s3cret", 1},
         {},
         S_OK,
         false,
         "alice",
         "s3cret",
         "s3cret",
         std::nullopt},
        {"not saved: the typed password reaches the session copy, never the registry",
         {1, "alice", std::nullopt, 0},
         {{IDOK, std::nullopt, "typed"}},
         IDOK,
         true,
         "alice",
         "typed",
         "",
         "typed"},
        {"not saved, cancelled",
         {1, "alice", std::nullopt, 0},
         {{IDCANCEL}},
         IDCANCEL,
         true,
         "alice",
         "",
         "",
         ""},
        {"not saved, a password left in the registry is removed",
         {1, "alice", "old", 0},
         {{IDOK, std::nullopt, "typed"}},
         IDOK,
         true,
         "alice",
         "typed",
         "",
         "typed"},
        {"a password longer than the field is cut",
         {1, "alice", std::nullopt, 0},
         {{IDOK, "bob", "0123456789abcdefXYZ"}},
         IDOK,
         true,
         "bob",
         "0123456789abcde",
         "",
         "0123456789abcde"},
    };
    // An S_OK result stands for "no prompt was needed"; after a prompt, ShowDialog hands back the
    // button, IDOK or IDCANCEL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Seed(c.account);
        m_provider->answers.assign(c.answers.begin(), c.answers.end());
        // The session loads the credentials when it is created, so the record has to be seeded
        // before this line.
        CAuthSession session;
        session.AuthStart();
        EXPECT_EQ(session.ShowDialog(S_OK), c.result);
        // Taking the list also empties it, so the check after the second ShowDialog sees new
        // prompts alone.
        const std::vector<VXPROMPT> shown = TakeShown();
        ASSERT_EQ(shown.size(), c.prompted ? 1u : 0u);
        if (c.prompted) {
            EXPECT_EQ(shown[0].nDialogId, 1104u);
            EXPECT_EQ(shown[0].sUser, "alice");
            EXPECT_EQ(shown[0].sPassword, "") << "the first prompt never shows a password";
            EXPECT_EQ(shown[0].bSave, FALSE);
            EXPECT_EQ(shown[0].cchUserMax, 255);
            // This limit is what cuts "0123456789abcdefXYZ" to its first 15 characters,
            // "0123456789abcde", in the last row.
            EXPECT_EQ(shown[0].cchPasswordMax, 15);
            EXPECT_EQ(shown[0].dwFields, VXPF_USER | VXPF_PASSWORD | VXPF_SAVE);
        }
        EXPECT_EQ(session.GetUserName(), c.user);
        EXPECT_EQ(session.GetPassword(), Scrambled(c.password));
        EXPECT_EQ(Stored("UserID"), c.user);
        // An empty expected password means that UserPwd exists with an empty text, as after a
        // login that is not saved. Stored would return nothing if the value were missing.
        EXPECT_EQ(Stored("UserPwd"), c.storedPwd
                                         ? std::optional(c.storedPwd->empty() ? "" : Scrambled(*c.storedPwd))
                                         : std::nullopt);
        // After a cancel there is a copy with an empty password, while the saved row has no copy
        // at all.
        EXPECT_EQ(SessionCopy(c.user.c_str()),
                  c.sessionCopy ? std::optional(Scrambled(*c.sessionCopy)) : std::nullopt);
        // The prompt is for the first turn only.
        EXPECT_EQ(session.ShowDialog(S_OK), S_OK);
        EXPECT_TRUE(TakeShown().empty());
        session.AuthEnd();
        // The rows share the user alice, so a copy left here would still be there when the next
        // row's session starts.
        RemoveSessionPassword();
    }
}

// A login refused by the server prompts whatever SavePasswd says; a saved
// password fills the (masked) field; the check box decides where the
// password goes.
TEST_F(AuthSession, ARefusedLoginPromptsAndTheSaveFlagDecidesWhereThePasswordGoes) {
    struct Shown {
        std::string password; // plain, in the masked field
        BOOL save;
    };
    struct Outcome {
        std::string user, password; // handed out, the password plain
        std::string savePasswd;
        std::string storedPwd; // plain, "" for an empty value
        std::optional<std::string> sessionCopy;
    };
    struct Case {
        const char* what;
        Account account;
        Answer answer;
        HRESULT result;
        Shown shown;
        Outcome outcome;
    } cases[] = {
        {"saved: the field holds the stored password",
         {1, "alice", "s3cret", 1},
         {IDOK, std::nullopt, "new"},
         IDOK,
         {"s3cret", TRUE},
         {"alice", "new", "1", "new", std::nullopt}},
        {"saved, no user: the field stays empty",
         {1, "", "s3cret", 1},
         {IDOK, "bob", "new"},
         IDOK,
         {"", TRUE},
         {"bob", "new", "1", "new", std::nullopt}},
        {"not saved: the field stays empty",
         {1, "alice", std::nullopt, 0},
         {IDOK, std::nullopt, "new"},
         IDOK,
         {"", FALSE},
         {"alice", "new", "0", "", "new"}},
        {"switched from saved to not saved: the registry forgets it",
         {1, "alice", "s3cret", 1},
         {IDOK, std::nullopt, "new", FALSE},
         IDOK,
         {"s3cret", TRUE},
         {"alice", "new", "0", "", "new"}},
        {"switched from not saved to saved",
         {1, "alice", std::nullopt, 0},
         {IDOK, std::nullopt, "new", TRUE},
         IDOK,
         {"", FALSE},
         {"alice", "new", "1", "new", std::nullopt}},
        {"cancelled: the stored credentials stay",
         {1, "alice", "s3cret", 1},
         {IDCANCEL, "x", "y"},
         IDCANCEL,
         {"s3cret", TRUE},
         {"alice", "s3cret", "1", "s3cret", std::nullopt}},
        {"the prompt failed: its error as an HRESULT",
         {1, "alice", "s3cret", 1},
         {-1, std::nullopt, std::nullopt, std::nullopt, ERROR_NOT_ENOUGH_MEMORY},
         VX_HR(0x80070008),
         {"s3cret", TRUE},
         {"alice", "s3cret", "1", "s3cret", std::nullopt}},
    };
    // The cancelled row types "x" and "y" into the prompt before returning IDCANCEL, and the
    // outcome still shows alice and s3cret: fields of a prompt that did not end in IDOK are thrown
    // away.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Seed(c.account);
        // For alice, the rows that save expect no copy afterwards and those that do not save
        // expect "new", so a surviving "stale" would fail either way.
        SaveSessionPassword("alice", Scrambled("stale").c_str()); // replaced or removed by the store
        // An answer without a save flag leaves the check box as the session set it, so SavePasswd
        // keeps its seeded value in those rows.
        m_provider->answers = {c.answer};
        CAuthSession session;
        session.AuthStart();
        // The refused status forces the prompt even with SavePasswd 1, where S_OK would show none.
        // In the last row the prompt returns -1 with ERROR_NOT_ENOUGH_MEMORY, which is 8, and the
        // result becomes 0x80070008.
        EXPECT_EQ(session.ShowDialog(kRefused), c.result);
        const std::vector<VXPROMPT> shown = TakeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].sPassword, c.shown.password);
        EXPECT_EQ(shown[0].bSave, c.shown.save);
        EXPECT_EQ(shown[0].dwFields & VXPF_PASSWORD, VXPF_PASSWORD) << "a masked field";
        const Outcome& o = c.outcome;
        EXPECT_EQ(session.GetUserName(), o.user);
        EXPECT_EQ(session.GetPassword(), Scrambled(o.password));
        EXPECT_EQ(Stored("SavePasswd"), o.savePasswd);
        EXPECT_EQ(Stored("UserPwd"), o.storedPwd.empty() ? "" : Scrambled(o.storedPwd));
        // The copy is looked up under the user handed out, which is bob where the prompt changed
        // the name.
        EXPECT_EQ(SessionCopy(o.user.c_str()),
                  o.sessionCopy ? std::optional(Scrambled(*o.sessionCopy)) : std::nullopt);
        session.AuthEnd();
    }
}

// The login calls do nothing here: even a refused status brings no prompt, the credentials stay
// empty and the stored password is left as it was.
TEST_F(AuthSession, WithTheServiceAccountDisabledNothingIsAskedOrStored) {
    Seed({0, "alice", "s3cret", 1});
    CAuthSession session;
    EXPECT_EQ(session.IsEnabled(), 0);
    session.AuthStart();
    // The turn is a named event that AuthStart creates, so failing to open it shows that AuthStart
    // did not get that far.
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, AUTH_TURN_EVENT_NAME), nullptr) << "no turn taken";
    EXPECT_EQ(session.ShowDialog(kRefused), S_OK);
    EXPECT_TRUE(TakeShown().empty());
    EXPECT_EQ(session.GetUserName(), "");
    EXPECT_EQ(session.GetPassword(), "");
    session.AuthEnd();
    // The flag is 1 from creation, and an AuthEnd that had run would have set it to 0.
    EXPECT_EQ(session.IsAuthenticating(), 1) << "AuthEnd did nothing";
    EXPECT_EQ(Stored("UserPwd"), Scrambled("s3cret"));

    // GetUserCredential(0) reloads even then.
    session.GetUserCredential(0);
    EXPECT_EQ(session.GetUserName(), "alice");
    EXPECT_EQ(session.GetPassword(), Scrambled("s3cret"));
}

// A nonzero argument means a retry and keeps the credentials in memory; 0 reads the record again.
TEST_F(AuthSession, GetUserCredentialReloadsOnlyWithoutRetry) {
    struct Case {
        DWORD savePasswd;
        std::string password; // plain, after GetUserCredential(0)
    } cases[] = {{1, "s3cret"}, {0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savePasswd);
        Seed({1, "alice", "s3cret", 1});
        CAuthSession session;
        // Written into the existing key, because the session holds it open and replacing it would
        // delete the key under the session.
        Seed({1, "bob", "s3cret", c.savePasswd}, false);
        session.GetUserCredential(1);
        EXPECT_EQ(session.GetUserName(), "alice");
        EXPECT_EQ(session.GetPassword(), Scrambled("s3cret"));
        // In the row with SavePasswd 0 the registry still holds s3cret, yet the reload gives bob
        // an empty password: a stored password counts only while the flag is set.
        session.GetUserCredential(0);
        EXPECT_EQ(session.GetUserName(), "bob");
        EXPECT_EQ(session.GetPassword(), c.password.empty() ? "" : Scrambled(c.password));
    }
}

TEST_F(AuthSession, AuthenticatingIsSetFromCreationUntilAuthEndAndAgainByAuthStart) {
    Seed({1, "alice", "s3cret", 1});
    CAuthSession session;
    EXPECT_EQ(session.IsAuthenticating(), 1);
    session.AuthStart();
    session.AuthEnd();
    EXPECT_EQ(session.IsAuthenticating(), 0);
    session.AuthStart(); // takes the turn that AuthEnd passed on
    EXPECT_EQ(session.IsAuthenticating(), 1);
    session.AuthEnd();
    // The status is 1 before anything has set it, and a whole AuthStart and AuthEnd cycle leaves
    // it so.
    EXPECT_EQ(session.GetLastStatus(), 1);
    session.SetLastStatus(0);
    EXPECT_EQ(session.GetLastStatus(), 0);
}

// String 111 in the thread's language, with the name put in as text.
TEST_F(AuthSession, ThePromptLineNamesTheClientApplication) {
    struct Case {
        LANGID language;
        std::string name;
        std::string line;
    } cases[] = {
        {VX_LANGID_ENGLISH, "Velorix Client", "Please enter the user ID and password for Velorix Client."},
        {VX_LANGID_JAPANESE, "Velorix Client", "Velorix ClientのユーザーIDとパスワードを入力してください。"},
        {VX_LANGID_ENGLISH, "100%s %d", "Please enter the user ID and password for 100%s %d."},
    };
    // The Japanese row has the name at the start of the line and the English ones at the end, so
    // its place comes from the string. In "100%s %d" the percent signs must come out unchanged,
    // which would fail if the name were used as a format.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        platform::RegFileError error;
        ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\AppNames]"
                                            "\n\"ClientAppName\"=" +
                                                RegText(c.name) + "\n",
                                            error));
        // SavePasswd 0 makes the first turn prompt, which is needed to see the line at all.
        Seed({1, "alice", std::nullopt, 0});
        SetThreadUILanguage(c.language);
        CAuthSession session;
        session.AuthStart();
        // No answers are queued, so the provider returns IDCANCEL, but it records the prompt first
        // and that record is what the test reads.
        session.ShowDialog(S_OK);
        const std::vector<VXPROMPT> shown = TakeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].sPrompt, c.line);
        session.AuthEnd();
        // The language belongs to the thread, not to the session, so it is reset before other
        // tests run on this thread.
        SetThreadUILanguage(0);
    }
}

} // namespace
