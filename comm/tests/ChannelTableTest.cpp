#include "comm/ChannelTable.h"

#include <gtest/gtest.h>

namespace {

// Distinct stand-in pointers; the table never dereferences them.
CEndPoint* Channel(int n) {
    return reinterpret_cast<CEndPoint*>(static_cast<uintptr_t>(0x1000 + 16 * n));
}

} // namespace

TEST(CChannelTable, NextFitWrapsAndGrows) {
    CChannelTable table;
    for (DWORD i = 1; i <= 39; ++i)
        ASSERT_EQ(table.Add(Channel(i)), i);
    // The cursor wrapped to 1 and found no free entry: the table grows.
    EXPECT_EQ(table.Add(Channel(40)), 40u);
    EXPECT_EQ(table.Size(), 41u);
    EXPECT_EQ(table.Find(40), Channel(40));

    // Never-opened channels free their index at once; next fit from the cursor.
    ASSERT_TRUE(table.Remove(7, Channel(7)));
    ASSERT_TRUE(table.Remove(3, Channel(3)));
    EXPECT_EQ(table.Add(Channel(41)), 3u);
    EXPECT_EQ(table.Add(Channel(42)), 7u);
    EXPECT_EQ(table.Add(Channel(43)), 41u);

    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(1000), nullptr);
    EXPECT_FALSE(table.Remove(3, Channel(1)));
    EXPECT_FALSE(table.Remove(500, Channel(1)));
    EXPECT_EQ(table.Find(3), Channel(41));
}

TEST(CChannelTable, AnIndexClosedByTheClientWaitsForProofThatTheServerReadTheClose) {
    CChannelTable table;
    const DWORD a = table.Add(Channel(1)); // 1
    const DWORD b = table.Add(Channel(2)); // 2
    table.OnOpenSent(a);
    table.OnOpenSent(b);
    ASSERT_TRUE(table.Remove(a, Channel(1)));
    EXPECT_TRUE(table.IsRetired(a));
    EXPECT_EQ(table.Find(a), nullptr);

    // A packet on a channel opened before the close proves nothing.
    table.OnReceived(b);
    EXPECT_TRUE(table.IsRetired(a));

    // Fill every other index: the retired one is skipped and the table grows.
    for (DWORD i = 3; i <= 39; ++i)
        ASSERT_EQ(table.Add(Channel(i)), i);
    const DWORD c = table.Add(Channel(40));
    EXPECT_EQ(c, 40u);
    table.OnOpenSent(c);
    // Not yet: the new channel's own packet has not arrived.
    ASSERT_TRUE(table.Remove(b, Channel(2)));
    EXPECT_EQ(table.Add(Channel(41)), 41u);

    // The server answered on a channel opened after the close of a: a is free;
    // b was closed after c's open, so it stays retired.
    table.OnReceived(c);
    EXPECT_FALSE(table.IsRetired(a));
    EXPECT_TRUE(table.IsRetired(b));
    EXPECT_EQ(table.Add(Channel(42)), a);
}

TEST(CChannelTable, ServerClosedOrNeverOpenedChannelsAndLinkEndFreeIndexes) {
    CChannelTable table;
    const DWORD a = table.Add(Channel(1));
    const DWORD b = table.Add(Channel(2));
    const DWORD c = table.Add(Channel(3));
    table.OnOpenSent(a);
    table.OnServerClose(a);
    table.OnOpenSent(c);
    ASSERT_TRUE(table.Remove(a, Channel(1)));
    ASSERT_TRUE(table.Remove(b, Channel(2)));
    ASSERT_TRUE(table.Remove(c, Channel(3)));
    EXPECT_FALSE(table.IsRetired(a)); // the server closed it first
    EXPECT_FALSE(table.IsRetired(b)); // the server never heard of it
    EXPECT_TRUE(table.IsRetired(c));
    table.FreeRetired();
    EXPECT_FALSE(table.IsRetired(c));

    // The server's own close of a retired index ends its late packets too.
    const DWORD d = table.Add(Channel(4));
    table.OnOpenSent(d);
    ASSERT_TRUE(table.Remove(d, Channel(4)));
    ASSERT_TRUE(table.IsRetired(d));
    table.OnServerClose(d);
    EXPECT_FALSE(table.IsRetired(d));
    EXPECT_EQ(table.Add(Channel(5)), d + 1); // next fit from the cursor
}
