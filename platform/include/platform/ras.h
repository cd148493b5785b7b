#pragma once

// Remote Access: the entries of the default phonebook, which the browser's
// dial-up connections are named by. The phonebook is a stand-in store in the
// user's hive (platform/wininet/README.md).

#include <platform/types.h>

#define RAS_MaxEntryName 256

struct RASENTRYNAMEA {
    DWORD dwSize; // sizeof(RASENTRYNAMEA) in the first element
    CHAR szEntryName[RAS_MaxEntryName + 1];
};
using LPRASENTRYNAMEA = RASENTRYNAMEA*;
static_assert(sizeof(RASENTRYNAMEA) == 264);

// Remote Access's own error numbers.
#define ERROR_BUFFER_TOO_SMALL 603L
#define ERROR_CANNOT_OPEN_PHONEBOOK 621L
#define ERROR_INVALID_SIZE 632L

// The default phonebook's entries (lpszPhonebook NULL; any other phonebook
// cannot be opened), in the store's order, into an array of *lpcb bytes.
// Returns 0 with *lpcb the bytes used and *lpcEntries the count;
// ERROR_BUFFER_TOO_SMALL with *lpcb the bytes needed (and the count) when they
// do not fit; ERROR_INVALID_SIZE when the first element's dwSize is not
// sizeof(RASENTRYNAMEA); ERROR_INVALID_PARAMETER for a missing count or size.
// The result is the error; the last error is not set.
VXAPI DWORD RasEnumEntriesA(LPCSTR reserved, LPCSTR lpszPhonebook, LPRASENTRYNAMEA lprasentryname,
                            LPDWORD lpcb, LPDWORD lpcEntries);
