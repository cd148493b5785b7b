#pragma once

// The byte-wise scrambler of stored service passwords. The same operation
// scrambles and unscrambles: each byte is XORed with the key's byte at its
// index modulo the key's length, except a byte equal to its key byte, which
// stays (so no zero byte arises). The key is a setting that the accelerator
// server shares, since the scrambled form is what a login sends.

#include <platform/cstring.h>

inline constexpr char SCRAMBLE_DEFAULT_KEY[] = "Velorix Scrambler";
inline constexpr int SCRAMBLE_KEY_LENGTH = 17;

// The key in force: HKLM SOFTWARE\Torlesk\Client\RadiusAuth value
// ScrambleKey (REG_SZ of exactly 17 characters, as the server's scramble_key),
// else the default.
CString GetScrambleKey();

// A scrambled copy of the text.
CString ScramblePassword(const char* pszText, const char* pszKey);
// Scrambles the text in place.
void ScramblePasswordInPlace(CString& sText, const char* pszKey);
