#pragma once

// The toolkit forms of the credential prompts (platform/ui.h): the module
// that owns a prompt's dialog registers a form for its dialog id, and the
// GUI's prompt provider builds that form on the GUI thread for every prompt
// of that dialog, whichever thread asked.

#include <platform/qt/GuiApplication.h>
#include <platform/ui.h>

#include <QDialog>

#include <functional>
#include <memory>

namespace platform::qt {

class VXQTAPI PromptForm : public QDialog {
public:
    using QDialog::QDialog;
    // After OK: writes what the user entered into the prompt.
    virtual void Take(VXPROMPT& prompt) const = 0;
};

// Builds the form of a prompt, filled with the prompt's values and texts.
using PromptFormFactory = std::function<std::unique_ptr<PromptForm>(const VXPROMPT&)>;

// Registers (or replaces) the form of a dialog id; modules stay loaded, so a
// factory stays callable.
VXQTAPI void RegisterPromptForm(UINT nDialogId, PromptFormFactory factory);

// The registered form for the prompt, or null when its dialog has none.
VXQTAPI std::unique_ptr<PromptForm> MakePromptForm(const VXPROMPT& prompt);

} // namespace platform::qt
