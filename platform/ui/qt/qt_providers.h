#pragma once

// The GUI's providers of prompts, message boxes, file dialogs, popup menus
// and notification icons, installed with the GUI (EnsureGuiApplication).

#include <platform/ui.h>

#include <memory>

namespace platform::qt {

std::shared_ptr<IVxPromptProvider> MakePromptProvider();
// The plain popup menus (TrackPopupMenu) and the notification icons.
void InstallMenuProvider();
void InstallTrayProvider();
void InstallProviders();

} // namespace platform::qt
