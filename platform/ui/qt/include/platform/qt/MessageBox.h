#pragma once

// The GUI's message box: the box's buttons in the thread's language, each
// named by its answer (IDYES is "6"), its default and Escape buttons and its
// icon, as MessageBoxA shows it in a GUI program.

#include <platform/qt/GuiApplication.h>
#include <platform/ui.h>

#include <QMessageBox>

#include <memory>

namespace platform::qt {

VXQTAPI std::unique_ptr<QMessageBox> MakeMessageBox(const VXMESSAGEBOX& box);

} // namespace platform::qt
