// Where a request goes and whether it may: the origin read from the request, and the allow-list that
// decides before anything is looked up or connected.
#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/HttpError.h"
#include "tools/vxaccel/OriginAllowList.h"
#include "tools/vxaccel/OriginUrl.h"
#include "tools/vxaccel/RequestHead.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

// Builds a parsed GET request without any network. An empty host leaves the Host field out
// altogether, so a table row with "" stands for a request that has no such field, not for one with
// an empty value.
RequestHead Head(std::string target, std::string host = {}) {
    RequestHead head;
    head.method = "GET";
    head.target = std::move(target);
    head.version = "HTTP/1.1";
    if (!host.empty()) {
        head.fields.Add("Host", std::move(host));
    }
    return head;
}

struct Origin {
    std::string target;
    std::string hostField;
    std::string url; // as rebuilt for the fetch
    // Lower case and without the brackets of an IPv6 literal: "[::1]" in the URL gives "::1" here,
    // although url keeps the brackets.
    std::string host;
    std::uint16_t port;
    std::string path;
};

// GoogleTest finds this overload through the namespace of its argument and uses it to describe the
// parameter of a failing row, so it has to stay in the same namespace as the struct.
void PrintTo(const Origin& c, std::ostream* out) {
    *out << c.target;
}

class OriginOfARequest : public testing::TestWithParam<Origin> {};

TEST_P(OriginOfARequest, IsReadAndRebuilt) {
    const Origin& c = GetParam();
    const OriginUrl url = ResolveOrigin(Head(c.target, c.hostField));
    EXPECT_EQ(url.Text(), c.url);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.Path(), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OriginOfARequest,
    testing::Values(Origin{"http://127.0.0.1:8080/a/b?c=d", "", "http://127.0.0.1:8080/a/b?c=d", "127.0.0.1",
                           8080, "/a/b"},
                    Origin{"HTTP://LocalHost", "", "http://localhost/", "localhost", 80, "/"},
                    Origin{"http://localhost:80?q", "", "http://localhost/?q", "localhost", 80, "/"},
                    Origin{"http://[::1]:81/x#frag", "", "http://[::1]:81/x", "::1", 81, "/x"},
                    // An IPv4-mapped address is the IPv4 host it names.
                    Origin{"http://[::ffff:127.0.0.1]/", "", "http://127.0.0.1/", "127.0.0.1", 80, "/"},
                    Origin{"http://example.test:/", "", "http://example.test/", "example.test", 80, "/"},
                    // A path with the Host field, as a browser talks to an origin directly.
                    Origin{"/index.html", "127.0.0.1:9000", "http://127.0.0.1:9000/index.html", "127.0.0.1",
                           9000, "/index.html"},
                    Origin{"/a#b", "localhost", "http://localhost/a", "localhost", 80, "/a"},
                    // The Host field does not redirect an absolute URL.
                    Origin{"http://127.0.0.1/", "10.0.0.1", "http://127.0.0.1/", "127.0.0.1", 80, "/"}));

// A request that ResolveOrigin must refuse by throwing HttpError: 501 for a scheme other than
// http, 400 for a target or Host field that gives no acceptable host and port.
struct Unserved {
    std::string target;
    std::string hostField;
    int status;
};

void PrintTo(const Unserved& c, std::ostream* out) {
    *out << c.target;
}

class UnservedOrigin : public testing::TestWithParam<Unserved> {};

// FAIL() records the failure and returns, so an accepted URL is reported with its text and does
// not end up in the handler. An exception of another type leaves the test body, and GoogleTest
// counts that as a failure too.
TEST_P(UnservedOrigin, IsRefusedWithItsStatus) {
    try {
        const OriginUrl url = ResolveOrigin(Head(GetParam().target, GetParam().hostField));
        FAIL() << "accepted as " << url.Text();
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status, GetParam().status) << error.what();
    }
}

// Ports 0 and 65536 lie just outside the valid range of 1 to 65535. "/path" with an empty
// hostField fails because nothing names a host, and "a@b" shows that user information is refused
// in the Host field as it is in a URL.
INSTANTIATE_TEST_SUITE_P(
    Table, UnservedOrigin,
    testing::Values(Unserved{"https://127.0.0.1/", "", 501}, Unserved{"ftp://127.0.0.1/", "", 501},
                    Unserved{"gopher://127.0.0.1/", "", 501},
                    // What the host is must not depend on who reads the URL.
                    Unserved{"http://127.0.0.1:80@10.0.0.1/", "", 400},
                    Unserved{"http://user@127.0.0.1/", "", 400}, Unserved{"http://127.0.0.1:0/", "", 400},
                    Unserved{"http://127.0.0.1:65536/", "", 400}, Unserved{"http://127.0.0.1:8o/", "", 400},
                    Unserved{"http:///path", "", 400}, Unserved{"http://ex_ample.test/", "", 400},
                    Unserved{"http://[::1/", "", 400}, Unserved{"http://[fe80::1%25eth0]/", "", 400},
                    Unserved{"http://[::1]x/", "", 400}, Unserved{"*", "", 400}, Unserved{"/path", "", 400},
                    Unserved{"/path", "a@b", 400}));

struct Admission {
    std::string allowList;
    std::string target;
    bool allowed;
};

void PrintTo(const Admission& c, std::ostream* out) {
    *out << c.allowList << " | " << c.target;
}

class AllowList : public testing::TestWithParam<Admission> {};

TEST_P(AllowList, AdmitsOnlyWhatItLists) {
    const OriginAllowList list = OriginAllowList::Parse(GetParam().allowList);
    EXPECT_EQ(list.Allows(ResolveOrigin(Head(GetParam().target))), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(Table, AllowList,
                         testing::Values(
                             // The loopback default.
                             Admission{"127.0.0.0/8 ::1 localhost", "http://127.0.0.1:8080/", true},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://127.200.1.9/", true},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://[::1]/", true},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://LOCALHOST:1/", true},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://[::ffff:127.0.0.1]/", true},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://10.0.0.1/", false},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://[::2]/", false},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://[::ffff:10.0.0.1]/", false},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://example.com/", false},
                             // Other spellings of loopback are names, and names are matched exactly.
                             Admission{"127.0.0.0/8 ::1 localhost", "http://127.1/", false},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://2130706433/", false},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://localhost./", false},
                             Admission{"127.0.0.0/8 ::1 localhost", "http://sub.localhost/", false},
                             // Ports, networks and names.
                             Admission{"127.0.0.1:8080", "http://127.0.0.1:8080/", true},
                             Admission{"127.0.0.1:8080", "http://127.0.0.1:8081/", false},
                             Admission{"127.0.0.1:8080", "http://127.0.0.1/", false},
                             Admission{"[::1]:8080, 10.1.0.0/16:80", "http://[::1]:8080/", true},
                             Admission{"[::1]:8080, 10.1.0.0/16:80", "http://10.1.200.3/", true},
                             Admission{"[::1]:8080, 10.1.0.0/16:80", "http://10.2.0.1/", false},
                             Admission{"[fd00::/8]:80", "http://[fd12::1]/", true},
                             Admission{"[fd00::/8]:80", "http://[fe12::1]/", false},
                             Admission{"10.0.0.0/0", "http://192.0.2.1/", true},
                             Admission{"10.0.0.0/0", "http://[::1]/", false},
                             Admission{"origin.test:8000", "http://Origin.Test:8000/", true},
                             Admission{"origin.test:8000", "http://origin.test/", false},
                             Admission{"", "http://127.0.0.1/", false}));

// AllowsConnection checks the address and port about to be connected, against the URL as well as
// the list. The plain TEST can share its suite name with the fixture because the parameterised
// tests are registered under Table/AllowList.
TEST(AllowList, ConnectionsGoOnlyWhereTheUrlSays) {
    const OriginAllowList list = OriginAllowList::Parse("127.0.0.0/8 localhost:8080");
    const auto address = [](const char* text) { return asio::ip::make_address(text); };
    const OriginUrl literal = ResolveOrigin(Head("http://127.0.0.1:8080/"));
    EXPECT_TRUE(list.AllowsConnection(literal, address("127.0.0.1"), 8080));
    // The IPv4-mapped form is the same address written as IPv6, the way a dual-stack socket can
    // report an IPv4 peer, so it has to compare equal.
    EXPECT_TRUE(list.AllowsConnection(literal, address("::ffff:127.0.0.1"), 8080));
    EXPECT_FALSE(list.AllowsConnection(literal, address("127.0.0.2"), 8080));
    // The network entry has no port, so here it is the 8080 in the URL that rules out 8081.
    EXPECT_FALSE(list.AllowsConnection(literal, address("127.0.0.1"), 8081));
    // A name in the list leads wherever it resolves to.
    const OriginUrl name = ResolveOrigin(Head("http://localhost:8080/"));
    // No entry covers ::1 as an address; only the name localhost:8080 admits it. The port is still
    // held to 8080, as the next check shows.
    EXPECT_TRUE(list.AllowsConnection(name, address("::1"), 8080));
    EXPECT_FALSE(list.AllowsConnection(name, address("::1"), 8081));
}

class BadAllowList : public testing::TestWithParam<std::string> {};

TEST_P(BadAllowList, IsAConfigurationError) {
    EXPECT_THROW(OriginAllowList::Parse(GetParam()), ConfigError);
}

// Each text must make Parse throw instead of dropping the entry. The prefixes are one past the 32
// and 128 bits an address has. A prefix on a name is refused, and so is an IPv4-mapped address: a
// URL with such a host reaches the list as plain IPv4, as the tables above show.
INSTANTIATE_TEST_SUITE_P(Table, BadAllowList,
                         testing::Values("127.0.0.0/33", "::1/129", "127.0.0.1:0", "127.0.0.1:70000", "[::1",
                                         "[::1]8080", "host_name", "localhost/8", "::ffff:127.0.0.1",
                                         "127.0.0.1:x", "a:b:c:d"));

} // namespace
} // namespace vxaccel
