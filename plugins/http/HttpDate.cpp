/*
 * Parses with APR, whose times count microseconds, and answers nullopt for rejected text or for
 * seconds outside 0 to INT_MAX.
 */
#include "plugins/http/HttpDate.h"

#include <apr_date.h>

#include <climits>

namespace vxhttp {

std::optional<int> ParseHttpDate(const std::string& text) {
    const apr_time_t time = apr_date_parse_http(text.c_str());
    if (time == APR_DATE_BAD)
        return std::nullopt;
    const apr_time_t seconds = apr_time_sec(time);
    if (seconds < 0 || seconds > INT_MAX)
        return std::nullopt;
    return static_cast<int>(seconds);
}

} // namespace vxhttp
