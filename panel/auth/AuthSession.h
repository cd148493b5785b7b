#pragma once

// The credential state of one process, behind every AuthUI object: the
// service account's record, the user and password handed out, and the turn
// that lets one caller of all processes at a time work with the credentials.
//
// The turn is the named auto-reset event "RAURETRY": the process that creates
// it holds the first turn; each AuthEnd signals it, which lets exactly one
// waiting AuthStart through (or leaves it signalled for the next one). A
// holder process that ends without AuthEnd passes the turn on (the platform
// treats the event as signalled then). A waiter gives up after the record's
// TurnWait and goes on as one that waited, without the turn.
//
// The password is kept in scrambled form, which is what a login sends. With
// SavePasswd 1 it is stored in the record (UserPwd); with SavePasswd 0 it
// never reaches the registry and passes between the user's processes through
// the session copy (runtime/SessionPassword.h).

#include "runtime/CritSec.h"
#include "runtime/RadiusAuthSettings.h"

#include <platform/cstring.h>

#include <atomic>

// The name of the turn event, shared by every process of the user.
inline constexpr char AUTH_TURN_EVENT_NAME[] = "RAURETRY";

class CAuthSession {
public:
    // The process's session, made by the first call, once, however many
    // threads make it together; never destroyed, so its turn event lives until
    // the process ends. Throws what the constructor throws.
    static CAuthSession& Instance();

    // Reads the record: user = UserID when Enabled, password = UserPwd when
    // Enabled and SavePasswd. Throws int 0 when the record's key can be
    // neither opened nor created.
    CAuthSession();
    ~CAuthSession();
    CAuthSession(const CAuthSession&) = delete;
    CAuthSession& operator=(const CAuthSession&) = delete;

    // With Enabled: authenticating = 1, then wait for the turn (TakeTurn).
    void AuthStart();
    // With Enabled: pass the turn on when this process holds it,
    // authenticating = 0.
    void AuthEnd();
    // Prompts when the previous login failed (hReason negative), or for the
    // first turn with SavePasswd 0; then stores the credentials. The
    // prompt's result (IDOK, IDCANCEL, or the HRESULT of its failure), else
    // S_OK.
    HRESULT ShowDialog(HRESULT hReason);

    CString GetUserName() const;
    CString GetPassword() const; // scrambled
    long GetLastStatus() const { return m_lLastStatus; }
    void SetLastStatus(long bStatus) { m_lLastStatus = bStatus; }
    // bRetry 0: the record read again; user = UserID, password = UserPwd
    // when SavePasswd, else empty. Otherwise nothing.
    void GetUserCredential(long bRetry);
    long IsAuthenticating() const { return m_lAuthenticating; }
    // The record's Enabled as last read.
    long IsEnabled() const;

    // The turn of AuthStart: 1 when this caller holds the first turn (it
    // created the event), 0 when it waited (or gave up waiting, or the event
    // could not be made); after a wait the credentials are read again.
    LONG TakeTurn();

private:
    // Reads the record and takes the credentials that the holder of the turn
    // left: the stored password with SavePasswd 1, else the session copy.
    void ReloadAfterTurn();
    // Stores user and password (the record, and the session copy with
    // SavePasswd 0).
    void Store();

    // Guards the members below; never held across a wait or a prompt.
    mutable CCritSec m_lock;
    CRadiusAuthSettings m_settings;
    CString m_strUser;
    CString m_strPassword;
    HANDLE m_hTurnEvent = nullptr;
    BOOL m_bNeedsPrompt = FALSE;
    // Whether a caller in this process holds the turn, so that AuthEnd
    // passes on only a turn it has: a waiter that gave up holds none.
    BOOL m_bHoldsTurn = FALSE;

    std::atomic<long> m_lLastStatus = 1;
    std::atomic<long> m_lAuthenticating = 1;
};
