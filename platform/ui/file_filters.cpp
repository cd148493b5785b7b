/*
 * Walks a block of NUL-ended texts two at a time, so "Text\0*.txt\0\0" gives one pair and a null
 * list gives none.
 */
#include "ui/file_filters.h"

#include <cstring>

namespace platform {

std::vector<std::pair<std::string, std::string>> ParseFilterList(LPCSTR list) {
    std::vector<std::pair<std::string, std::string>> filters;
    while (list && *list) {
        const char* patterns = list + std::strlen(list) + 1;
        if (!*patterns)
            break;
        filters.emplace_back(list, patterns);
        list = patterns + std::strlen(patterns) + 1;
    }
    return filters;
}

} // namespace platform
