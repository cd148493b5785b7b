#pragma once

// The user-interface language: English or Japanese, chosen per process from
// the environment and per thread by SetThreadUILanguage.

#include <platform/resources.h>

namespace platform {

// The language the first non-empty variable names, in the order
// VX_UI_LANGUAGE, LC_ALL, LC_MESSAGES, LANG: Japanese when it starts with
// "ja", English otherwise (also when none is set).
VXAPI LANGID LanguageFromEnvironment(const char* vxUiLanguage, const char* lcAll, const char* lcMessages,
                                     const char* lang);

} // namespace platform
