#pragma once

// Reading the challenges of a response ("WWW-Authenticate" lines): which one
// the moniker answers, and the realm a Basic challenge names. The lines come
// from an origin server, so nothing in them is trusted.

#include <string>
#include <string_view>
#include <vector>

enum enAuthScheme {
    AUTH_NONE = 0,  // nothing the moniker answers (Negotiate, Digest, ...)
    AUTH_NTLM = 1,  // "NTLM" alone, or "NTLM <token>" continuing an exchange
    AUTH_BASIC = 2, // "Basic", with or without a realm
};

// The scheme of one challenge line (scheme names without regard to case).
enAuthScheme GetAuthScheme(std::string_view strChallenge);

// The challenge to answer among all the response's lines: a server offers
// several ("Negotiate" before "NTLM"), so every line is looked at; NTLM is
// preferred to Basic, which would send the password itself. Empty when none
// is answered.
std::string SelectChallenge(const std::vector<std::string>& lines);

// The realm of a Basic challenge in lower case (the quoted or plain value of
// its "realm" parameter, escapes undone); empty when it names none or the
// parameters do not parse.
std::string GetBasicRealm(std::string_view strChallenge);
