#pragma once

// The service account's password for the user's login session, when it must
// not be saved in the registry (RadiusAuth SavePasswd 0): the credential
// objects of the user's processes hand it on through one private file (0600)
// in the user's runtime directory, which is memory-backed and emptied at
// logout. The file holds the user ID with the password (in scrambled form),
// so that a password is never handed out for another user.

#include <platform/cstring.h>
#include <platform/errors.h>

// The runtime directory's file that holds the copy.
inline constexpr char SESSION_PASSWORD_FILE[] = "RadiusAuth.session";

// The password kept for pszUserID (scrambled form). FALSE when none is kept
// for that user, or when the copy is damaged (a line on stderr says so).
BOOL LoadSessionPassword(LPCSTR pszUserID, CString& strPassword);

// Keeps the password for the user in place of any other. The copy is written
// whole under a new name and then renamed, so a reader sees the old copy or
// the new one, never a part. S_OK or the HRESULT of the failure.
HRESULT SaveSessionPassword(LPCSTR pszUserID, LPCSTR pszPassword);

// Forgets the kept password: S_OK also when none was kept.
HRESULT RemoveSessionPassword();
