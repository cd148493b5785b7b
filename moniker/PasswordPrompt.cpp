/*
 * Fills in a credential prompt for NTLM or Basic and turns its outcome into an HRESULT. The two
 * public functions choose the dialog and its fields; Ask adds the common text and limits, shows
 * the prompt and copies the result out.
 */
#include "moniker/PasswordPrompt.h"

namespace {

constexpr int kFieldLimit = 255;
constexpr char kPromptText[] = "Please type your user name and password.";

HRESULT Ask(VXPROMPT& prompt, SPasswordAnswer& answer) {
    prompt.sPrompt = kPromptText;
    prompt.cchUserMax = prompt.cchPasswordMax = prompt.cchDomainMax = kFieldLimit;
    const INT_PTR nResult = VxPromptForCredentials(&prompt);
    // The answer is written only after IDOK, so a cancel or a failure leaves the caller's values
    // as they were.
    if (nResult == IDCANCEL)
        return S_FALSE;
    if (nResult != IDOK) {
        const DWORD dwError = GetLastError();
        // HRESULT_FROM_WIN32 of ERROR_SUCCESS is S_OK, which would report a failed dialog as
        // answered.
        return dwError == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(dwError);
    }
    answer.strUser = prompt.sUser;
    answer.strPassword = prompt.sPassword;
    answer.strDomain = prompt.sDomain;
    answer.bSave = prompt.bSave;
    return S_OK;
}

} // namespace

std::string HostWithoutPort(const std::string& strHost) {
    // "example.com:8080" gives "example.com"; without a colon find returns npos and the whole text
    // is kept.
    return strHost.substr(0, strHost.find(':'));
}

HRESULT AskNTLMPassword(const std::string& strSite, SPasswordAnswer& answer) {
    VXPROMPT prompt;
    prompt.nDialogId = IDD_NTLM_PASSWORD;
    prompt.dwFields = VXPF_USER | VXPF_PASSWORD | VXPF_DOMAIN;
    prompt.sSite = HostWithoutPort(strSite);
    return Ask(prompt, answer);
}

HRESULT AskBasicPassword(const std::string& strSite, const std::string& strRealm, SPasswordAnswer& answer) {
    VXPROMPT prompt;
    prompt.nDialogId = IDD_BASIC_PASSWORD;
    prompt.dwFields = VXPF_USER | VXPF_PASSWORD | VXPF_SAVE;
    prompt.sSite = HostWithoutPort(strSite);
    prompt.sRealm = strRealm;
    // Here the answer is input too: a known user name and password are offered again with the save
    // box ticked. If either is empty, neither is shown.
    if (!answer.strUser.empty() && !answer.strPassword.empty()) {
        prompt.sUser = answer.strUser;
        prompt.sPassword = answer.strPassword;
        prompt.bSave = TRUE;
    }
    return Ask(prompt, answer);
}
