#pragma once

// The text form of the saved site credentials: a count as "%3d", then per
// record "%3d%s%3d%s%3d%s\r\n" (the length and text of the key, the user
// name and the password). A record may carry a fourth field, which is read
// and never used; further fields are skipped. So a file holds at most 999
// records and each text at most 999 characters.
//
// The file comes from disk, where anything may have happened to it: the
// reader never reads beyond its bytes, and stops at the first thing that is
// not a record (a length that is not a number, a text cut off by the end, a
// record without its CR LF), keeping the records read before.

#include <string>
#include <string_view>
#include <vector>

struct SSitepassRecord {
    std::string strKey;
    std::string strUser;
    std::string strPassword; // as stored: protected, or clear in older files
};

inline constexpr size_t SITEPASS_MAX_TEXT = 999;
inline constexpr size_t SITEPASS_MAX_RECORDS = 999;

// Appends the records of the file's bytes to records; true when the whole
// file was read as records, false when reading stopped early.
bool ParseSitepassFile(std::string_view bytes, std::vector<SSitepassRecord>& records);

// The file's bytes; empty when a text or the number of records is beyond
// what the form holds (nothing is ever written cut or corrupt).
std::string FormatSitepassFile(const std::vector<SSitepassRecord>& records);
