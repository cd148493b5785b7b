/*
 * Checks the interface list that WSAIoctl returns, once from a substitute file written by the test
 * and once from the running system. The tests share one query helper, which turns the byte-based
 * call into a vector of entries and an error code. A substitute file has to exist before the
 * query, and its scoped object stays alive until the test ends.
 */
#include "tests/support/vxtest_sockets.h"

#include "tests/support/vxtest_interfaces.h"

#include <vector>

using namespace vxtest;

namespace {

// room is the number of entries the buffer can hold. On failure the result is empty and error
// holds the Winsock code, so a caller has to look at error to tell a failure from an empty list.
std::vector<INTERFACE_INFO> ListInterfaces(SOCKET s, int room, int& error) {
    std::vector<INTERFACE_INFO> entries(static_cast<size_t>(room));
    DWORD returned = 0;
    error = 0;
    if (WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, entries.data(),
                 static_cast<DWORD>(entries.size() * sizeof(INTERFACE_INFO)), &returned, nullptr,
                 nullptr) == SOCKET_ERROR) {
        error = WSAGetLastError();
        return {};
    }
    // The call counts bytes, so this cuts the vector down to the entries really filled in.
    entries.resize(returned / sizeof(INTERFACE_INFO));
    return entries;
}

} // namespace

TEST_F(WinsockTest, InterfaceListComesFromTheSeamFile) {
    ScopedInterfaceList file("# flags address netmask broadcast\n"
                             "up,loopback 127.0.0.1 255.0.0.0\n"
                             "\n"
                             "up,broadcast,multicast 192.168.7.20 255.255.255.0 192.168.7.255\n"
                             "up,pointtopoint 10.64.0.9 255.255.255.255\n"
                             "- 172.16.0.1 255.240.0.0\n");
    ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    int error = 0;
    const auto entries = ListInterfaces(s, 10, error);
    ASSERT_EQ(error, 0);
    // Six lines give four entries: the comment line and the empty line add none.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].iiFlags, static_cast<ULONG>(IFF_UP | IFF_LOOPBACK));
    EXPECT_EQ(entries[1].iiFlags, static_cast<ULONG>(IFF_UP | IFF_BROADCAST | IFF_MULTICAST));
    EXPECT_EQ(entries[1].iiAddress.AddressIn.sin_family, AF_INET);
    EXPECT_EQ(ntohl(entries[1].iiAddress.AddressIn.sin_addr.s_addr), 0xC0A80714u);
    EXPECT_EQ(ntohl(entries[1].iiNetmask.AddressIn.sin_addr.s_addr), 0xFFFFFF00u);
    EXPECT_EQ(ntohl(entries[1].iiBroadcastAddress.AddressIn.sin_addr.s_addr), 0xC0A807FFu);
    EXPECT_EQ(entries[2].iiFlags, static_cast<ULONG>(IFF_UP | IFF_POINTTOPOINT));
    // A "-" in the flags column means no flags; the interface is still listed.
    EXPECT_EQ(entries[3].iiFlags, 0u);

    // Too little room: WSAEFAULT, as for an over-long list.
    ListInterfaces(s, 3, error);
    EXPECT_EQ(error, WSAEFAULT);
}

TEST_F(WinsockTest, MalformedSeamFileFailsTheList) {
    // One unknown flag word is enough to fail the whole query, although the address and netmask
    // are well formed.
    ScopedInterfaceList file("up,sideways 10.0.0.1 255.0.0.0\n");
    ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    int error = 0;
    ListInterfaces(s, 10, error);
    EXPECT_EQ(error, WSAENETDOWN);
}

TEST_F(WinsockTest, SystemInterfaceListHasTheLoopback) {
    ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    int error = 0;
    const auto entries = ListInterfaces(s, 64, error);
    ASSERT_EQ(error, 0);
    bool loopback = false;
    for (const auto& entry : entries) {
        if (entry.iiFlags & IFF_LOOPBACK) {
            loopback = true;
            EXPECT_TRUE(entry.iiFlags & IFF_UP);
            EXPECT_EQ(ntohl(entry.iiAddress.AddressIn.sin_addr.s_addr), 0x7F000001u);
        }
    }
    EXPECT_TRUE(loopback);
}
