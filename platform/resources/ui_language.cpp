/*
 * Answers with the thread's own language if one is set and otherwise with the process's, which is
 * worked out from the environment at the first request and then kept.
 */
#include "resources/ui_language.h"

#include "kernel/thread_end.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

thread_local LANGID t_threadLanguage = 0;
// Puts the setting back to 0 through the thread-end hook.
const ThreadEndHook kForgetLanguage{[] { t_threadLanguage = 0; }};

} // namespace

LANGID LanguageFromEnvironment(const char* vxUiLanguage, const char* lcAll, const char* lcMessages,
                               const char* lang) {
    for (const char* value : {vxUiLanguage, lcAll, lcMessages, lang})
        if (value && *value)
            return std::strncmp(value, "ja", 2) == 0 ? VX_LANGID_JAPANESE : VX_LANGID_ENGLISH;
    return VX_LANGID_ENGLISH;
}

} // namespace platform

using namespace platform;

LANGID GetUserDefaultUILanguage() {
    // Read once: the environment of a running process is not changed under it.
    static const LANGID language =
        LanguageFromEnvironment(std::getenv("VX_UI_LANGUAGE"), std::getenv("LC_ALL"),
                                std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    return language;
}

LANGID GetThreadUILanguage() {
    // 0 means no choice of its own, so it can never be a stored language.
    return t_threadLanguage ? t_threadLanguage : GetUserDefaultUILanguage();
}

// Passing 0 drops the thread's choice. The result is the language now in effect, so 0 comes back
// only for a refused value.
LANGID SetThreadUILanguage(LANGID LangId) {
    if (LangId != 0 && LangId != VX_LANGID_ENGLISH && LangId != VX_LANGID_JAPANESE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    t_threadLanguage = LangId;
    return GetThreadUILanguage();
}
