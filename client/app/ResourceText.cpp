/*
 * Loads string resources and fills their fields by plain text scanning.
 */
#include "client/app/ResourceText.h"

#include <platform/resources.h>

std::string LoadText(UINT nID) {
    // A text longer than 1023 characters is cut, since LoadStringA also needs room for the
    // terminator.
    std::string buffer(1024, '\0');
    const int length =
        LoadStringA(AfxGetResourceHandle(), nID, buffer.data(), static_cast<int>(buffer.size()));
    buffer.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return buffer;
}

// Arguments are not scanned again, so a "%s" inside one stays. "%s: 50%%" with "A" gives "A: 50%";
// a "%" before another character is copied.
std::string FormatText(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string result;
    auto next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
            if (text[++i] == '%')
                result += '%';
            else if (next != args.end())
                result += *next++;
            continue;
        }
        result += text[i];
    }
    return result;
}

std::string FormatString(UINT nID, std::initializer_list<std::string_view> args) {
    return FormatText(LoadText(nID), args);
}
