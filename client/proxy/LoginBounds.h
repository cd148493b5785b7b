#pragma once

// How long a connection worker waits in its login, from HKEY_LOCAL_MACHINE
// SOFTWARE\Torlesk\Client\RadiusAuth (REG_DWORD milliseconds; a value that
// is missing, of another type or 0 gives the default):
//   LoginTimeout      the server's reply to a login request (30000);
//   LoginLockTimeout  the turn at the process's login lock, behind other
//                     workers' logins and prompts (180000: the credential
//                     object's own wait for its turn, 120000 by default, a
//                     login's reply and room to spare).
// A stop of the worker ends either wait at once.

#include <platform/types.h>

inline constexpr DWORD VP_DEFAULT_LOGIN_LOCK_TIMEOUT = 180000;

struct VP_LoginBounds {
    DWORD dwLoginTimeout;
    DWORD dwLoginLockTimeout;
};

VP_LoginBounds ReadLoginBounds();
