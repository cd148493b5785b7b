#pragma once

// Where MAPI profiles live in the user's hive: one subkey per profile under
// the profiles root (its NT or 95 form, chosen by the creator by the
// platform), each profile's sections named by 32 hexadecimal digits, and
// Outlook 2002's accounts under the section kOutlook2002Accounts.

inline constexpr const char* kProfilesRootNT =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
inline constexpr const char* kProfilesRoot95 = "Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";
inline constexpr const char* kOutlook2002Accounts = "9375CFF0413111d3B88A00104B2A6676";
