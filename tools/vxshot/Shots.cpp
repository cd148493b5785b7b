#include "tools/vxshot/Shots.h"

#include "panel/auth/AuthDialog.h"
#include "panel/auth/AuthDialogForm.h"

#include <platform/qt/MessageBox.h>
#include <platform/qt/Resources.h>

#include <QMenu>

namespace {

std::unique_ptr<QWidget> CredentialPrompt() {
    VXPROMPT prompt;
    prompt.nDialogId = IDD_AUTHDIALOG;
    prompt.sPrompt = AuthPromptText("Velorix Torlesk Client").str();
    prompt.sUser = "alice@example.net";
    prompt.sPassword = "password";
    prompt.bSave = TRUE;
    return std::make_unique<CAuthDialogForm>(prompt);
}

std::unique_ptr<QWidget> MessageBoxSample() {
    VXMESSAGEBOX box;
    box.sCaption = "Velorix Torlesk Client";
    box.sText = "This is how the program asks a question.\nYes, No or Cancel?";
    box.uType = MB_YESNOCANCEL | MB_ICONQUESTION;
    return platform::qt::MakeMessageBox(box);
}

} // namespace

const std::vector<Shot>& NamedShots() {
    static const std::vector<Shot> shots = {
        {"credential-prompt", "VxPanel's dialog 1104, the credential prompt", &CredentialPrompt},
        {"message-box", "a message box with Yes, No and Cancel", &MessageBoxSample},
    };
    return shots;
}

std::unique_ptr<QWidget> MenuShot(const std::string& spec, std::string& error) {
    const size_t colon = spec.rfind(':');
    const std::string file = spec.substr(5, colon - 5);
    const UINT id = static_cast<UINT>(std::strtoul(spec.substr(colon + 1).c_str(), nullptr, 10));
    HMODULE module = LoadLibraryA(file.c_str());
    if (!module) {
        error = "cannot load " + file;
        return nullptr;
    }
    const auto items = platform::LoadMenuItems(module, id);
    if (!items) {
        error = file + " has no menu " + std::to_string(id);
        return nullptr;
    }
    // A menu resource holds its popups; the first is what a program shows.
    const bool popup = items->size() == 1 && (*items)[0].kind == platform::MenuItemData::Kind::Popup;
    return std::unique_ptr<QWidget>(platform::qt::BuildMenu(popup ? (*items)[0].children : *items));
}
