#include "tools/vxproxy/ListenerReport.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Listeners open on the manager thread after Start and again after each
// reload; each is announced when it starts listening, and only then.
TEST(ListenerReport, AnnouncesEachListenerOnceWhenItStartsListening) {
    vxproxy::ListenerReport report;
    EXPECT_EQ(report.Update({{1, 8080, FALSE}, {2, 1110, FALSE}}), Lines{});
    EXPECT_EQ(report.Update({{1, 8080, TRUE}, {2, 1110, FALSE}}),
              Lines{"vxproxy listening on 127.0.0.1:8080 (http)"});
    EXPECT_EQ(
        report.Update({{1, 8080, TRUE}, {2, 1110, TRUE}, {3, 1025, TRUE}}),
        (Lines{"vxproxy listening on 127.0.0.1:1110 (pop3)", "vxproxy listening on 127.0.0.1:1025 (smtp)"}));
    EXPECT_EQ(report.Update({{1, 8080, TRUE}, {2, 1110, TRUE}, {3, 1025, TRUE}}), Lines{});

    // A reload moved the HTTP port and stopped the POP3 listener for a while.
    EXPECT_EQ(report.Update({{1, 8081, TRUE}, {2, 1110, FALSE}, {3, 1025, TRUE}}),
              Lines{"vxproxy listening on 127.0.0.1:8081 (http)"});
    EXPECT_EQ(report.Update({{1, 8081, TRUE}, {2, 1110, TRUE}, {3, 1025, TRUE}}),
              Lines{"vxproxy listening on 127.0.0.1:1110 (pop3)"});
}

} // namespace
