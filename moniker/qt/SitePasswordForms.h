#pragma once

// The Qt forms of the site-password dialogs of HTTP authentication: 102 for
// NTLM (user name, password, domain) and 103 for Basic (the site and the
// realm shown, user name, password, and the box that keeps them), in the
// texts of VxMoniker's resources (resources/moniker). Every control is named
// by its resource id. A process whose GUI shows these dialogs (the browser
// host) registers them; VxMoniker itself asks through the prompt provider
// and links no toolkit.

#include <platform/qt/PromptForm.h>

// Dialog 102.
inline constexpr int IDC_NTLM_USER = 201;
inline constexpr int IDC_NTLM_DOMAIN = 202;
inline constexpr int IDC_NTLM_PASSWORD = 203;
inline constexpr int IDC_NTLM_SAVE = 204;
inline constexpr int IDC_NTLM_SITE = 1211;
// Dialog 103.
inline constexpr int IDC_BASIC_USER = 208;
inline constexpr int IDC_BASIC_PASSWORD = 209;
inline constexpr int IDC_BASIC_SAVE = 210;
inline constexpr int IDC_BASIC_SITE = 211;
inline constexpr int IDC_BASIC_REALM = 212;
// The labels of both.
inline constexpr int IDC_SITEPASS_PROMPT = 1201;
inline constexpr int IDC_SITEPASS_SITE_LABEL = 1202;
inline constexpr int IDC_SITEPASS_USER_LABEL = 1203;
inline constexpr int IDC_SITEPASS_PASSWORD_LABEL = 1204;
inline constexpr int IDC_SITEPASS_DOMAIN_LABEL = 1205;
inline constexpr int IDC_SITEPASS_REALM_LABEL = 1206;

// The most characters each field takes.
inline constexpr int SITEPASS_FIELD_LIMIT = 255;

class CNTLMPasswordForm : public platform::qt::PromptForm {
public:
    explicit CNTLMPasswordForm(const VXPROMPT& prompt, QWidget* parent = nullptr);
    // User name, password and domain; the box has no effect here.
    void Take(VXPROMPT& prompt) const override;
};

class CBasicPasswordForm : public platform::qt::PromptForm {
public:
    explicit CBasicPasswordForm(const VXPROMPT& prompt, QWidget* parent = nullptr);
    // User name, password and the box.
    void Take(VXPROMPT& prompt) const override;
};

// Makes dialogs 102 and 103 of every prompt in this process use the forms.
void RegisterSitePasswordForms();
