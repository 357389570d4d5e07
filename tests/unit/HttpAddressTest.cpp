#include "net/HttpAddress.h"

#include <gtest/gtest.h>

#include "net/HttpError.h"

namespace nuv {
namespace {

struct SplitCase {
    const char* address;
    const char* host;
    int port;
    const char* path;
    const char* document;
    const char* query;
    const char* hostValue;
};

class HttpAddressSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(HttpAddressSplit, GivesHostPortTargetAndHostValue) {
    const SplitCase& c = GetParam();
    const HttpAddress a = SplitHttpAddress(c.address);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.path, c.path);
    EXPECT_EQ(a.document, c.document);
    EXPECT_EQ(a.query, c.query);
    EXPECT_EQ(a.RequestTarget(), std::string(c.path) + c.document + c.query);
    EXPECT_EQ(a.HostValue(), c.hostValue);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HttpAddressSplit,
    ::testing::Values(
        SplitCase{"http://www.example.com/a/b/page.html?x=1&y=/2#top", "www.example.com", 80, "/a/b/", "page.html",
                  "?x=1&y=/2", "www.example.com"},
        SplitCase{"http://example.com", "example.com", 80, "/", "", "", "example.com"},
        SplitCase{"http://example.com/dir/", "example.com", 80, "/dir/", "", "", "example.com"},
        SplitCase{"http://example.com:8080/f.htm", "example.com", 8080, "/", "f.htm", "", "example.com:8080"},
        SplitCase{"http://example.com:80/f.htm", "example.com", 80, "/", "f.htm", "", "example.com"},
        // Without "?", the path ends at the last "/" before the first "=".
        SplitCase{"http://h/a/b=c/d", "h", 80, "/a/", "b=c/d", "", "h"},
        SplitCase{"http://h/page#part", "h", 80, "/", "page", "", "h"},
        SplitCase{"http://h/p?q=1#part", "h", 80, "/", "p", "?q=1", "h"},
        // The fragment is never sent, not even parts of it after "/" or "?".
        SplitCase{"http://h/a#x/y?z", "h", 80, "/", "a", "", "h"},
        SplitCase{"http://h?q=1", "h", 80, "/", "", "?q=1", "h"},
        SplitCase{"HTTP://Host.Example/X", "Host.Example", 80, "/", "X", "", "Host.Example"},
        SplitCase{"https://secure.example/", "secure.example", 443, "/", "", "", "secure.example"},
        SplitCase{"https://secure.example:8443/", "secure.example", 8443, "/", "", "", "secure.example:8443"},
        SplitCase{"https://secure.example:80/", "secure.example", 80, "/", "", "", "secure.example:80"},
        SplitCase{"http://plain.example:443/", "plain.example", 443, "/", "", "", "plain.example:443"},
        SplitCase{"www.example.com/x.htm", "www.example.com", 80, "/", "x.htm", "", "www.example.com"},
        SplitCase{"http://[::1]:8080/v6", "::1", 8080, "/", "v6", "", "[::1]:8080"},
        // An existing escape stays; bytes a request may not carry (controls, blanks, UTF-8) are encoded.
        SplitCase{"http://h/%41/\xe5\x9b\xbe.htm", "h", 80, "/%41/", "%E5%9B%BE.htm", "", "h"},
        SplitCase{"http://h/a b\r\nX: y", "h", 80, "/", "a%20b%0D%0AX:%20y", "", "h"}));

TEST(HttpAddress, UserAndPasswordAreSeparatedAndAPasswordAloneIsDropped) {
    HttpAddress a = SplitHttpAddress("http://user:secret@host.example:81/x");
    EXPECT_EQ(a.userName, "user");
    EXPECT_EQ(a.password, "secret");
    EXPECT_EQ(a.host, "host.example");
    EXPECT_EQ(a.port, 81);
    a = SplitHttpAddress("http://user@host.example/");
    EXPECT_EQ(a.userName, "user");
    EXPECT_EQ(a.password, "");
    a = SplitHttpAddress("http://:secret@host.example/");
    EXPECT_EQ(a.userName, "");
    EXPECT_EQ(a.password, "");
    EXPECT_EQ(a.host, "host.example");
}

TEST(HttpAddress, SchemesWithoutTheirPortAndBadHostsOrPortsAreRefused) {
    for (const char* bad : {"ftp://host/file", "file:///etc/passwd", "http:///x", "http://:80/", "http://h:0/",
                            "http://h:65536/", "http://h:8o/", "http://h\r\nX:1/", "http://[::1/"}) {
        EXPECT_THROW(SplitHttpAddress(bad), HttpError) << bad;
    }
    try {
        SplitHttpAddress("gopher://host/");
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Protocol not supported: gopher");
    }
    // With a port given, the scheme is not examined: the request goes out as HTTP.
    EXPECT_EQ(SplitHttpAddress("ftp://host:2121/x").port, 2121);
}

}  // namespace
}  // namespace nuv
