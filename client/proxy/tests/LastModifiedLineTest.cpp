// The Last-Modified line the browser gets from the tunnel: the server's time
// shifted by the quality factor in seconds, as an HTTP date.

#include "client/proxy/LastModifiedLine.h"

#include <gtest/gtest.h>

namespace {

TEST(ShiftedLastModifiedLine, IsTheServersTimePlusTheQualityFactorAsAnHttpDate) {
    const struct {
        long long time;
        int qualityFactor;
        const char* line;
    } cases[] = {
        {0, 0, "Last-Modified: Thu, 01 Jan 1970 00:00:00 GMT"},
        // 00:00:00 with quality 40 is 00:00:40 of the same day.
        {784080000, 40, "Last-Modified: Sun, 06 Nov 1994 00:00:40 GMT"},
        {784111777, 0, "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"},
        // Across the end of a day, a month and a year.
        {1704067199, 1, "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT"},
        // A leap day, and the last time a 32-bit count holds.
        {951782400, 100, "Last-Modified: Tue, 29 Feb 2000 00:01:40 GMT"},
        {2147483647, 100, "Last-Modified: Tue, 19 Jan 2038 03:15:47 GMT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(ShiftedLastModifiedLine(c.time, c.qualityFactor), c.line);
    }
}

} // namespace
