/*
 * These tests drive the port manager directly, without accounts or apps. It gives out local ports
 * from a block of 32, described by a bit mask in the machine hive, and keeps the mappings for POP3
 * and SMTP in two tables in the user hive. A slot is claimed in the stored mask at once, while
 * table changes wait in memory for SaveMappings or the destructor; a released slot is freed in the
 * mask only when its entry is deleted. Standard ports lie outside the block and are shared by
 * counting uses. Servers on the friend lists get special treatment, which the last tests cover.
 */
#include "panel/reconfig/PortManager.h"
#include "panel/reconfig/PortMappingData.h"

#include "panel/reconfig/tests/ReconfigTestSupport.h"
#include "runtime/WinErrorException.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using reconfigtest::Seed;
using reconfigtest::StoredMask;
using reconfigtest::StoredTable;
using Table = std::map<std::string, std::string>;

namespace {

// The mask AvailPorts and the BasePort value belong to this key. The text ends with a line break
// so that a test can append values directly.
constexpr const char* kMachineMapping =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping]\n";
// The mappings themselves are kept per user, in one key for each protocol.
constexpr const char* kUserPop3 =
    "[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3]\n";
constexpr const char* kUserSmtp =
    "[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP]\n";

// Nothing is seeded beforehand, so a test that writes no values of its own sees the defaults.
class PortManager : public reconfigtest::RegistryTest {};

TEST_F(PortManager, TheBlockStartsAt9000AndHoldsThirtyTwoMappings) {
    CPortManager manager;
    // The arguments are server, server port and whether a standard port is wanted. With FALSE,
    // each call takes the lowest free slot.
    for (DWORD i = 0; i < 32; ++i)
        ASSERT_EQ(manager.GetPOP3LocalPort(("pop" + std::to_string(i)).c_str(), 110, FALSE), 9000 + i);
    EXPECT_EQ(StoredMask(), 0xFFFFFFFFu); // claimed as handed out
    EXPECT_EQ(StoredTable("POP3"), Table{});
    // Both protocols draw on the same 32 slots, so 32 POP3 mappings leave none for SMTP. A result
    // of 0 means that no port was given.
    EXPECT_EQ(manager.GetSMTPLocalPort("smtp.example.net", 25, FALSE), 0u);
    EXPECT_EQ(manager.AllocateSlot(), 0u);

    manager.SaveMappings();
    const Table pop3 = StoredTable("POP3");
    EXPECT_EQ(pop3.size(), 32u);
    EXPECT_EQ(pop3.at("9000"), "pop0;110;1");
    // The last slot is bit 31, port 9000 + 31 = 9031.
    EXPECT_EQ(pop3.at("9031"), "pop31;110;1");
    EXPECT_EQ(StoredTable("SMTP"), Table{});
}

TEST_F(PortManager, TheMaskAndTheBasePortChooseTheSlot) {
    // A set bit means taken. 80000001 has bits 0 and 31 set, so slot 1 is next: 9001, or 7001 with
    // base 0x1b58 = 7000. A base of 0 falls back to 9000. With base 0xfffa = 65530, mask 3f leaves
    // slot 6 as the lowest, 65536, which is no port; mask 1f leaves slot 5, 65535, which is the
    // last valid one.
    const struct {
        const char* values;
        DWORD expected;
    } cases[] = {
        {"\"AvailPorts\"=dword:80000001\n", 9001},
        {"\"AvailPorts\"=dword:80000001\n\"BasePort\"=dword:00001b58\n", 7001},
        {"\"BasePort\"=dword:00000000\n", 9000},
        // The block may not pass the last port: 65530 + 6 slots only.
        {"\"AvailPorts\"=dword:0000003f\n\"BasePort\"=dword:0000fffa\n", 0},
        {"\"AvailPorts\"=dword:0000001f\n\"BasePort\"=dword:0000fffa\n", 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // Without this, the BasePort of one row would still be there for the next.
        TearDown();
        Seed(std::string(kMachineMapping) + c.values);
        CPortManager manager;
        EXPECT_EQ(manager.AllocateSlot(), c.expected);
    }
}

// Ports of the block are not shared: each request gets a slot of its own, even for the same server
// and port. One account can then be restored without touching the other.
TEST_F(PortManager, TwoAccountsOnOneServerGetTwoPorts) {
    CPortManager manager;
    EXPECT_EQ(manager.GetSMTPLocalPort("A", 25, FALSE), 9000u);
    EXPECT_EQ(manager.GetSMTPLocalPort("A", 25, FALSE), 9001u);
    manager.SaveMappings();
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"9000", "A;25;1"}, {"9001", "A;25;1"}}));
    EXPECT_TRUE(manager.IsLocalPortMapped(9001));
    EXPECT_TRUE(manager.IsLocalPortInUse(9001));
    EXPECT_FALSE(manager.IsLocalPortMapped(9002));
}

TEST_F(PortManager, AReleasedSlotReturnsWithItsEntrysDeletionAndIsReused) {
    CPortManager manager;
    ASSERT_EQ(manager.GetPOP3LocalPort("A", 110, FALSE), 9000u);
    ASSERT_EQ(manager.GetSMTPLocalPort("A", 25, FALSE), 9001u);
    manager.SaveMappings();

    // The release counts for this manager at once, so a second release of 9000 fails. Port 9005
    // was never given out and fails as well.
    EXPECT_TRUE(manager.ReleaseLocalPort(9000));
    EXPECT_FALSE(manager.IsLocalPortMapped(9000));
    EXPECT_FALSE(manager.ReleaseLocalPort(9000));
    EXPECT_FALSE(manager.ReleaseLocalPort(9005));
    EXPECT_EQ(StoredMask(), 0x3u); // the entry is still in the registry
    manager.SaveMappings();
    // Bit 0 is cleared together with the deletion of entry 9000, and bit 1 stays for 9001. Had the
    // bit been cleared earlier, another manager could have taken a slot whose old entry was still
    // stored.
    EXPECT_EQ(StoredMask(), 0x2u);
    EXPECT_EQ(StoredTable("POP3"), Table{});
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"9001", "A;25;1"}}));

    EXPECT_TRUE(manager.ReleaseLocalPort(9001));
    // Slot 0 was freed by the save above, so it is the lowest one available.
    EXPECT_EQ(manager.GetPOP3LocalPort("B", 995, FALSE), 9000u);
    EXPECT_EQ(manager.GetPOP3LocalPort("C", 110, FALSE), 9001u); // released here, not saved: ours to reuse
    manager.SaveMappings();
    EXPECT_EQ(StoredMask(), 0x3u);
    EXPECT_EQ(StoredTable("POP3"), (Table{{"9000", "B;995;1"}, {"9001", "C;110;1"}}));
    // Port 9001 has moved from SMTP to POP3 within one save. The old SMTP entry has to go, or one
    // port would be mapped in both tables.
    EXPECT_EQ(StoredTable("SMTP"), Table{});
}

// The slot belongs to the entry and not to a single use: it stays taken while the count goes from
// 2 to 1 and is freed when the count reaches 0 and the entry is deleted.
TEST_F(PortManager, AMappingWithSeveralUsesLosesOneAtATime) {
    Seed(std::string(kMachineMapping) + "\"AvailPorts\"=dword:00000001\n" + kUserPop3 +
         "\"9000\"=\"A;110;2\"\n");
    CPortManager manager;
    EXPECT_TRUE(manager.ReleaseLocalPort(9000));
    manager.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), (Table{{"9000", "A;110;1"}}));
    EXPECT_EQ(StoredMask(), 0x1u);
    EXPECT_TRUE(manager.ReleaseLocalPort(9000));
    manager.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), Table{});
    EXPECT_EQ(StoredMask(), 0x0u);
}

// A release takes one use from the entry the port names, whatever other
// entries map the same server and port: the standard port's of an Internet
// Mail service, or another account's.
TEST_F(PortManager, AReleaseTakesAUseFromTheEntryItNames) {
    // The entries of a row all map server A and port 110, so only the local port tells them apart.
    // The first two rows differ just in the order of writing, which must not matter. No mask is
    // seeded: it is rebuilt from the entries, where 9000 gives bit 0, 9001 gives bit 1 and 110
    // gives none.
    const struct {
        const char* entries; // in the order they were written
        DWORD released;
        Table after;
        DWORD mask;
    } cases[] = {
        {"\"9000\"=\"A;110;1\"\n\"110\"=\"A;110;2\"\n", 9000, {{"110", "A;110;2"}}, 0x0},
        {"\"110\"=\"A;110;2\"\n\"9000\"=\"A;110;1\"\n", 9000, {{"110", "A;110;2"}}, 0x0},
        {"\"9000\"=\"A;110;2\"\n\"9001\"=\"A;110;1\"\n",
         9000,
         {{"9000", "A;110;1"}, {"9001", "A;110;1"}},
         0x3},
        {"\"9000\"=\"A;110;2\"\n\"9001\"=\"A;110;1\"\n", 9001, {{"9000", "A;110;2"}}, 0x1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entries) + "release " + std::to_string(c.released));
        TearDown();
        Seed(std::string(kUserPop3) + c.entries);
        CPortManager manager;
        EXPECT_TRUE(manager.ReleaseLocalPort(c.released));
        manager.SaveMappings();
        EXPECT_EQ(StoredTable("POP3"), c.after);
        EXPECT_EQ(StoredMask(), c.mask);
    }
}

// 8025 lies below the base 9000 and so has no bit. Its entry can still be released, and bit 0
// stays set although no entry uses it.
TEST_F(PortManager, APortOutsideTheBlockChangesItsEntryButNoSlot) {
    Seed(std::string(kMachineMapping) + "\"AvailPorts\"=dword:00000001\n" + kUserSmtp +
         "\"8025\"=\"A;25;1\"\n");
    CPortManager manager;
    EXPECT_TRUE(manager.ReleaseLocalPort(8025));
    manager.SaveMappings();
    EXPECT_EQ(StoredTable("SMTP"), Table{});
    EXPECT_EQ(StoredMask(), 0x1u);
}

TEST_F(PortManager, OneServerAtATimeHoldsAStandardPort) {
    // With "A;110;1" stored, A gets the port again and the count becomes 2. With "A;110;2", B is
    // refused and the entry stays as it is. A count of 0, or none at all, means nobody holds the
    // port, so B takes it over with a count of 1.
    const struct {
        const char* entry; // the "110" entry before, or empty
        const char* server;
        DWORD expected;
        const char* after; // the entry after
    } cases[] = {
        {"", "A", 110, "A;110;1"},        {"A;110;1", "A", 110, "A;110;2"}, {"A;110;2", "B", 0, "A;110;2"},
        {"A;110;0", "B", 110, "B;110;1"}, {"A", "B", 110, "B;110;1"}, // no count: free
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " <- " + c.server);
        TearDown();
        if (*c.entry)
            Seed(std::string(kUserPop3) + "\"110\"=\"" + c.entry + "\"\n");
        CPortManager manager;
        EXPECT_EQ(manager.GetPOP3LocalPort(c.server, 110, TRUE), c.expected);
        manager.SaveMappings();
        EXPECT_EQ(StoredTable("POP3").at("110"), c.after);
        EXPECT_EQ(StoredMask().value_or(0), 0u); // standard ports take no slot
    }
}

// The port number alone is passed, without a protocol; 110 is found in the POP3 table and 25 in
// the SMTP table.
TEST_F(PortManager, AStandardPortIsReleasedOneUseAtATime) {
    Seed(std::string(kUserPop3) + "\"110\"=\"A;110;2\"\n" + kUserSmtp + "\"25\"=\"A;25;1\"\n\"587\"=\"A\"\n");
    CPortManager manager;
    EXPECT_TRUE(manager.CanReleaseStandardPort(25));
    EXPECT_TRUE(manager.ReleaseStandardPort(110));
    EXPECT_TRUE(manager.ReleaseStandardPort(25));
    // The question is answered from memory, so the release just above already counts although
    // nothing has been saved.
    EXPECT_FALSE(manager.CanReleaseStandardPort(25));
    EXPECT_FALSE(manager.ReleaseStandardPort(25));
    EXPECT_FALSE(manager.ReleaseStandardPort(587)); // no count
    manager.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), (Table{{"110", "A;110;1"}}));
    // An entry that could not be released is left exactly as it was.
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"587", "A"}}));
}

// A mapping is read back into 256-byte buffers: a longer one would end the
// reading of the whole table there.
TEST_F(PortManager, AServerThatDoesNotFitAMappingIsRefusedWithoutASlot) {
    const std::string longest(kMaxMappedServerLength, 's');
    CPortManager manager;
    EXPECT_EQ(manager.GetPOP3LocalPort((longest + "s").c_str(), 65535, FALSE), 0u);
    // The semicolon separates the fields of an entry, so a server name containing one could not be
    // read back correctly.
    EXPECT_EQ(manager.GetSMTPLocalPort("a;b", 25, FALSE), 0u);
    EXPECT_EQ(manager.GetSMTPLocalPort((longest + "s").c_str(), 25, TRUE), 0u);
    // The name is checked before a slot is claimed; otherwise each refusal would use up one of the
    // 32.
    EXPECT_EQ(StoredMask().value_or(0), 0u);

    // 65535 is among the longest port numbers, five digits, so this is the tightest case that must
    // still fit the buffer.
    ASSERT_EQ(manager.GetPOP3LocalPort(longest.c_str(), 65535, FALSE), 9000u);
    ASSERT_EQ(manager.GetPOP3LocalPort("after", 110, FALSE), 9001u);
    manager.SaveMappings();
    CPortManager reader;
    EXPECT_TRUE(reader.IsLocalPortInUse(9000));
    // Port 9001 is the real check: if the long entry stopped the reading, this one would be
    // missing from the new manager.
    EXPECT_TRUE(reader.IsLocalPortInUse(9001));
}

// Entries 9000 and 9002 stand for bits 0 and 2, together 0x5. The constructor writes that mask
// back, and the next free slots are then 1 and 3.
TEST_F(PortManager, ASlotNamedByASavedEntryIsUsedEvenWhenTheMaskLostIt) {
    Seed(std::string(kUserPop3) + "\"9000\"=\"A;110;1\"\n" + kUserSmtp + "\"9002\"=\"A;25;1\"\n");
    CPortManager manager;
    EXPECT_EQ(StoredMask(), 0x5u); // the mask gets them back
    EXPECT_EQ(manager.AllocateSlot(), 9001u);
    EXPECT_EQ(manager.AllocateSlot(), 9003u);
}

TEST_F(PortManager, TwoManagersNeverHandOutOneSlotTwiceNorLoseEachOthersEntries) {
    Seed(std::string(kMachineMapping) + "\"AvailPorts\"=dword:00000001\n" + kUserPop3 +
         "\"9000\"=\"old;110;1\"\n");
    // Both managers read the tables now, so each starts with entry 9000 and learns nothing of the
    // other's later changes until it saves.
    CPortManager page, other;
    EXPECT_EQ(page.GetPOP3LocalPort("A", 110, FALSE), 9001u);
    // Slot 1 was taken through the first manager, which has saved nothing. The second one avoids
    // it because the claim is already in the stored mask.
    EXPECT_EQ(other.GetPOP3LocalPort("B", 110, FALSE), 9002u);
    EXPECT_TRUE(other.ReleaseLocalPort(9000));
    other.SaveMappings();
    // A save writes only this manager's own changes. Writing its whole table would bring back 9000
    // and could drop 9002.
    page.SaveMappings(); // its table still held 9000: it must not come back
    EXPECT_EQ(StoredTable("POP3"), (Table{{"9001", "A;110;1"}, {"9002", "B;110;1"}}));
    // Bits 1 and 2, for 9001 and 9002, make 0x6.
    EXPECT_EQ(StoredMask(), 0x6u);
    EXPECT_TRUE(page.IsLocalPortMapped(9002)); // saving reads the tables again
    EXPECT_FALSE(page.IsLocalPortMapped(9000));
}

// Covers both kinds of change, an added entry and a released one, with no call to SaveMappings.
TEST_F(PortManager, AManagerDestroyedWithChangesSavesThem) {
    {
        CPortManager manager;
        ASSERT_EQ(manager.GetSMTPLocalPort("A", 25, FALSE), 9000u);
    }
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"9000", "A;25;1"}}));
    {
        CPortManager manager;
        EXPECT_TRUE(manager.ReleaseLocalPort(9000));
    }
    EXPECT_EQ(StoredTable("SMTP"), Table{});
    EXPECT_EQ(StoredMask(), 0x0u);
}

// A friend is a subkey named after the server. For the second kind, its default value gives the
// path of the friend's own port table.
constexpr const char* kFriends =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\FRIEND1\\"
    "relay.local]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\FRIEND2\\"
    "filter.local]\n"
    "@=\"SOFTWARE\\\\Friend\\\\Ports\"\n";

// Registry key names ignore case, so simply opening the subkey would also accept "RELAY.LOCAL",
// and an empty name would open the list itself. The exact match therefore needs a comparison of
// the names.
TEST_F(PortManager, ServersAreClassifiedByTheFriendListsExactly) {
    Seed(kFriends);
    CPortManager manager;
    const struct {
        const char* server;
        int expected;
    } cases[] = {
        {"relay.local", CPortManager::SC_FRIEND1},
        {"filter.local", CPortManager::SC_FRIEND2},
        {"RELAY.LOCAL", CPortManager::SC_ORDINARY},
        {"pop.example.net", CPortManager::SC_ORDINARY},
        {"", CPortManager::SC_ORDINARY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.ClassifyServer(c.server), c.expected) << c.server;
}

TEST_F(PortManager, AFirstKindFriendForwardsToTheLocalPortThroughTheUserText) {
    Seed(kFriends);
    CPortManager manager;
    // The text after the slash is the real server. It is passed by reference and rewritten in
    // place.
    CString user = "alice/pop.real.net";
    // The result is the friend's own port, handed back unchanged, because the client goes on
    // talking to relay.local. The local port appears only in the user text.
    EXPECT_EQ(manager.GetAccountPOP3Port("relay.local", 1110, user, FALSE), 1110u);
    EXPECT_EQ(user, "alice/localhost:9000");
    manager.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), (Table{{"9000", "pop.real.net;1110;1"}}));

    // Asking leaves the text and the mapping alone. The release then reads 9000 from the text,
    // looks up its server and puts the server's name back.
    EXPECT_TRUE(manager.CanReleaseAccountPOP3Port(1110, "relay.local", user));
    EXPECT_TRUE(manager.ReleaseAccountPOP3Port(1110, "relay.local", user));
    EXPECT_EQ(user, "alice/pop.real.net");
    manager.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), Table{});

    // Without a slash, or with nothing before it, there is no server to redirect. The result is 0,
    // the text stays unchanged and no slot is taken.
    for (const char* text : {"alice", "/pop.real.net"}) {
        CString unchanged = text;
        EXPECT_EQ(manager.GetAccountPOP3Port("relay.local", 110, unchanged, FALSE), 0u) << text;
        EXPECT_EQ(unchanged, text);
        EXPECT_FALSE(manager.CanReleaseAccountPOP3Port(110, "relay.local", unchanged)) << text;
    }
    EXPECT_EQ(StoredMask(), 0x0u);
}

// Without a free port the failure must be one: the thread's last error may
// well be 0, and a failure made from it would read as success.
TEST_F(PortManager, AFirstKindFriendWithoutAFreePortFailsWithTheNoPortCode) {
    // All 32 bits are set, so no slot is free. An ordinary server would get 0 in this case; here
    // the failure comes as an exception.
    Seed(std::string(kFriends) + kMachineMapping + "\"AvailPorts\"=dword:ffffffff\n");
    CPortManager manager;
    CString user = "alice/pop.real.net";
    SetLastError(0);
    try {
        manager.GetAccountPOP3Port("relay.local", 110, user, FALSE);
        ADD_FAILURE() << "no failure";
    } catch (...) {
        EXPECT_EQ(HResultFromCurrentException(), E_HANDLE);
    }
    // The text may change only once a port has been found, otherwise the account would point at a
    // port that leads nowhere.
    EXPECT_EQ(user, "alice/pop.real.net");
}

// The second kind keeps its own table, which is only ever read: its values
// keep their types and a table that is missing is not made.
TEST_F(PortManager, ASecondKindFriendGetsNoPortAndItsTableIsOnlyRead) {
    Seed(std::string(kFriends) + kUserPop3 + "\"9004\"=\"A;110;1\"\n" +
         "[HKEY_CURRENT_USER\\SOFTWARE\\Friend\\Ports]\n\"110\"=\"x;9004;y\"\n\"Count\"=dword:00000002\n");
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "SOFTWARE\\Friend");
    CPortManager manager;
    CString user = "bob";
    // The result is 0 although slots are free, so for this kind of server 0 does not mean a full
    // block.
    EXPECT_EQ(manager.GetAccountPOP3Port("filter.local", 110, user, FALSE), 0u);
    // The friend's table has an entry named 110 but none named 111, which decides the two results.
    EXPECT_TRUE(manager.ReleaseAccountPOP3Port(110, "filter.local", user));
    EXPECT_FALSE(manager.ReleaseAccountPOP3Port(111, "filter.local", user));
    manager.SaveMappings();
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "SOFTWARE\\Friend"), before);

    reconfigtest::RegistryTest::TearDown();
    // Only the machine part is seeded again. The default value now names a table that does not
    // exist for the user, and neither construction nor classification may create it.
    Seed(kFriends);
    CPortManager again;
    EXPECT_EQ(again.ClassifyServer("filter.local"), CPortManager::SC_FRIEND2);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Friend", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

} // namespace
