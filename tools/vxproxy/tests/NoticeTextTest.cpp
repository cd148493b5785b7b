/*
 * Checks NoticeText against a table of kinds, protocol indexes and codes.
 */
#include "tools/vxproxy/NoticeText.h"

#include "client/proxy/StatusNotice.h"

#include <gtest/gtest.h>

namespace {

// The two unknown cases fail one lookup each: index 3 lies past smtp, and kind 4 has no name. They
// also show the packing, kind in the high word and index in the low one, so kind 4 with index 0
// reads 0x00040000.
TEST(NoticeText, EachKindAndProtocolHasItsLine) {
    const struct {
        int kind;
        int index;
        LPARAM lParam;
        const char* line;
    } cases[] = {
        {VP_STATUS_STARTED, 0, 0, "notice: started http"},
        {VP_STATUS_ENDED, 1, 0, "notice: ended pop3"},
        {VP_STATUS_ACTIVITY, 2, 0, "notice: activity smtp"},
        {VP_STATUS_ERROR, 1, static_cast<LPARAM>(static_cast<DWORD>(0x86010003)),
         "notice: error pop3 0x86010003"},
        {VP_STATUS_ERROR, 0, static_cast<LPARAM>(static_cast<DWORD>(0x83E8274D)),
         "notice: error http 0x83E8274D"},
        // What the client program ignores is shown whole.
        {VP_STATUS_STARTED, 3, 0, "notice: unknown 0x00010003 0x00000000"},
        {4, 0, 5, "notice: unknown 0x00040000 0x00000005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vxproxy::NoticeText(StatusWParam(c.kind, c.index), c.lParam), c.line);
}

} // namespace
