/*
 * Turns the type bits of a message box into its buttons, default button and Escape answer, and
 * converts answer ids to and from the words used in scripts and logs. All of it is lookup with no
 * changing state. BoxButtons is the one that reports an unknown set, so callers ask it first:
 * VxEscapeAnswer gives IDOK for such a set.
 */
#include "ui/dialog_answers.h"

namespace platform {

namespace {

// Indexed by answer id, IDOK (1) to IDNO (7), so the order must follow the ids; index 0 is filler.
constexpr std::string_view kNames[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};

} // namespace

std::optional<std::vector<int>> BoxButtons(UINT uType) {
    switch (uType & MB_TYPEMASK) {
    case MB_OK:
        return std::vector<int>{IDOK};
    case MB_OKCANCEL:
        return std::vector<int>{IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return std::vector<int>{IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return std::vector<int>{IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return std::vector<int>{IDYES, IDNO};
    case MB_RETRYCANCEL:
        return std::vector<int>{IDRETRY, IDCANCEL};
    default:
        return std::nullopt;
    }
}

int DefaultButton(UINT uType, const std::vector<int>& buttons) {
    // MB_DEFBUTTON2 is 0x100, so the shift gives index 1. The list must not be empty, because
    // front() is the fallback.
    const size_t index = (uType & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string_view AnswerName(int answer) {
    return answer >= IDOK && answer <= IDNO ? kNames[answer] : std::string_view();
}

std::optional<int> AnswerFromName(std::string_view name) {
    // Starting at IDOK keeps an empty name from matching the filler at index 0.
    for (int answer = IDOK; answer <= IDNO; ++answer)
        if (kNames[answer] == name)
            return answer;
    return std::nullopt;
}

} // namespace platform

int VxEscapeAnswer(UINT uType) {
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}
