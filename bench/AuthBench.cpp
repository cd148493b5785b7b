// What a login costs the credential object: one worker's sequence AuthStart,
// ShowDialog(S_OK), GetUserName, GetPassword, AuthEnd, which every new
// connection of the proxy runs under its login lock. After the first turn no
// prompt is shown; the cost is taking the turn (the named event), reading the
// record again, and storing the credentials (the registry, and with
// SavePasswd 0 the session copy in the runtime directory).
#include "panel/auth/AuthSession.h"
#include "runtime/RadiusAuthSettings.h"
#include "runtime/ScramblePassword.h"
#include "runtime/SessionPassword.h"

#include <benchmark/benchmark.h>

namespace {

void SeedAccount(DWORD dwSavePasswd) {
    CRadiusAuthSettings settings;
    settings.SetDword(1, &settings.m_dwEnabled, &settings.m_bEnabledChanged);
    settings.SetDword(dwSavePasswd, &settings.m_dwSavePasswd, &settings.m_bSavePasswdChanged);
    settings.SetString("alice", &settings.m_strUserID, &settings.m_bUserIDChanged);
    const CString strScrambled = ScramblePassword("s3cret", GetScrambleKey());
    settings.SetString(dwSavePasswd ? strScrambled.GetString() : "", &settings.m_strUserPwd,
                       &settings.m_bUserPwdChanged);
    settings.Exchange(TRUE, FALSE, FALSE);
    if (!dwSavePasswd)
        SaveSessionPassword("alice", strScrambled);
}

void BM_AuthLogin(benchmark::State& state) {
    SeedAccount(static_cast<DWORD>(state.range(0)));
    CAuthSession session;
    session.AuthStart(); // the first turn, then every login waits for the turn
    session.AuthEnd();
    for (auto _ : state) {
        session.AuthStart();
        if (session.ShowDialog(S_OK) != S_OK || session.GetUserName() != "alice" ||
            session.GetPassword().IsEmpty()) {
            state.SkipWithError("the stored credentials were not handed out");
            break;
        }
        session.AuthEnd();
    }
    RemoveSessionPassword();
}
BENCHMARK(BM_AuthLogin)->ArgName("savePasswd")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
