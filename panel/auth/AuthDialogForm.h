#pragma once

// The Qt form of dialog 1104, the credential prompt: the prompt line, the
// user ID and the password (masked) with their limits, the check box that
// keeps the password, the help sentence, OK and Cancel, in the texts of
// VxPanel's resources. Every control is named by its resource id.

#include <platform/qt/PromptForm.h>

inline constexpr int IDC_AUTH_PROMPT_LINE = 5014;
inline constexpr int IDC_AUTH_USER = 213;
inline constexpr int IDC_AUTH_PASSWORD = 214;
inline constexpr int IDC_AUTH_SAVE = 215;
inline constexpr int IDC_AUTH_USER_LABEL = 1001;
inline constexpr int IDC_AUTH_DASH = 1002;
inline constexpr int IDC_AUTH_HELP = 1003;
inline constexpr int IDC_AUTH_ICON = 1004;
inline constexpr UINT IDI_PANEL = 203;

class CAuthDialogForm : public platform::qt::PromptForm {
public:
    explicit CAuthDialogForm(const VXPROMPT& prompt, QWidget* parent = nullptr);
    void Take(VXPROMPT& prompt) const override;
};

// Makes dialog 1104 of every prompt in this process use the form.
void RegisterAuthDialogForm();
