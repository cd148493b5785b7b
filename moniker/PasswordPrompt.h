#pragma once

// The two password dialogs of HTTP authentication, asked through the
// platform's prompt provider on the calling thread: the NTLM dialog (user,
// password, domain) and the Basic dialog (site, realm, user, password and the
// box that keeps them in the saved site credentials).

#include <platform/errors.h>
#include <platform/ui.h>

#include <string>

#define IDD_NTLM_PASSWORD 102
#define IDD_BASIC_PASSWORD 103

struct SPasswordAnswer {
    std::string strUser;
    std::string strPassword;
    std::string strDomain;
    BOOL bSave = FALSE;
};

// S_OK with the answer after OK, S_FALSE after Cancel, or the prompt's
// failure. The site is shown without its port.
HRESULT AskNTLMPassword(const std::string& strSite, SPasswordAnswer& answer);
// answer holds the saved values on entry: both present fill the fields and
// tick the box.
HRESULT AskBasicPassword(const std::string& strSite, const std::string& strRealm, SPasswordAnswer& answer);

// The host of a "host:port" text.
std::string HostWithoutPort(const std::string& strHost);
