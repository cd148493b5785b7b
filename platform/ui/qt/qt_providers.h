#pragma once

// The GUI's providers of prompts, message boxes and file dialogs, installed
// with the GUI (EnsureGuiApplication).

#include <platform/ui.h>

#include <memory>

namespace platform::qt {

std::shared_ptr<IVxPromptProvider> MakePromptProvider();
void InstallProviders();

} // namespace platform::qt
