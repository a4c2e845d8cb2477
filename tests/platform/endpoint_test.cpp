// Addresses: what parses, how it reads back, and which addresses name the
// same host.

#include "platform/endpoint.h"

#include <gtest/gtest.h>

#include <tuple>

namespace corvane::platform {
namespace {

// Each row gives the input, whether Parse accepts it, the expected Text() and the IsV6 and IsAny
// flags. Empty text parses as the IPv4 any address. Host names, the short form "127.1", an octet
// over 255, a trailing space, a doubled "::" and too many groups are all rejected.
TEST(Endpoint, ParseAndText) {
    struct Case {
        const char* text;
        bool parses;
        const char* back;  // Text() of the parsed address
        bool v6;
        bool any;
    };
    // Text() gives the canonical form: "FE80:0:0::1" comes back lowercase with its zero run folded
    // into "fe80::1", and every spelling of all zeros reads back as "::".
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1", false, false},
        {"192.168.1.20", true, "192.168.1.20", false, false},
        {"", true, "0.0.0.0", false, true},
        {"0.0.0.0", true, "0.0.0.0", false, true},
        {"::1", true, "::1", true, false},
        {"::", true, "::", true, true},
        {"::0", true, "::", true, true},
        {"0:0:0:0:0:0:0:0", true, "::", true, true},
        {"FE80:0:0::1", true, "fe80::1", true, false},
        {"::ffff:10.0.0.1", true, "::ffff:10.0.0.1", true, false},
        {"localhost", false, "", false, false},
        {"127.1", false, "", false, false},
        {"256.1.1.1", false, "", false, false},
        {"1.2.3.4 ", false, "", false, false},
        {"1::2::3", false, "", false, false},
        {"0000:0000:0000:0000:0000:ffff:192.168.100.200:1", false, "", false, false},
    };
    for (const auto& c : cases) {
        const auto endpoint = Endpoint::Parse(c.text, 2121);
        // ASSERT ends the whole test at the first row whose acceptance is wrong; rejected rows are
        // then skipped, because there is nothing to read back.
        ASSERT_EQ(endpoint.has_value(), c.parses) << c.text;
        if (!endpoint) continue;
        EXPECT_EQ(endpoint->Text(), c.back) << c.text;
        EXPECT_EQ(endpoint->IsV6(), c.v6) << c.text;
        EXPECT_EQ(endpoint->IsAny(), c.any) << c.text;
        // The port handed to Parse must come back unchanged for every accepted row.
        EXPECT_EQ(endpoint->Port(), 2121) << c.text;
    }
}

TEST(Endpoint, SameHost) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"::ffff:127.0.0.1", "127.0.0.1", true},  // an IPv4 client on a dual-stack socket
        {"127.0.0.1", "::FFFF:127.0.0.1", true},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.2", false},
        {"::1", "127.0.0.1", false},
        {"::127.0.0.1", "127.0.0.1", false},  // not a mapped address
        {"::1", "0:0::1", true},
        {"fe80::1", "fe80::2", false},
        {"0.0.0.0", "::", false},
    };
    for (const auto& c : cases) {
        // Dereferencing assumes that every row parses. The two ports differ on purpose, to show
        // they are ignored.
        const Endpoint a = *Endpoint::Parse(c.a, 1);
        const Endpoint b = *Endpoint::Parse(c.b, 2);  // ports never matter
        EXPECT_EQ(a.SameHost(b), c.same) << c.a << " / " << c.b;
        // Both orders are checked, so SameHost must be symmetric.
        EXPECT_EQ(b.SameHost(a), c.same) << c.b << " / " << c.a;
    }
}

// The text a client is listed and logged under, and its URL form.
TEST(Endpoint, HostTextUnwrapsMappedAddresses) {
    // Each row gives the input, then HostText and UrlHostText. Only a mapped address is unwrapped
    // to dotted IPv4 for HostText, while the URL form keeps the full IPv6 text in brackets; plain
    // IPv4 gets no brackets.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"::ffff:10.0.0.1", "10.0.0.1", "[::ffff:10.0.0.1]"},
        {"10.0.0.1", "10.0.0.1", "10.0.0.1"},
        {"2001:DB8::1", "2001:db8::1", "[2001:db8::1]"},
        {"::10.0.0.1", "::10.0.0.1", "[::10.0.0.1]"},  // not a mapped address
    };
    for (const auto& [text, host, url] : cases) {
        const Endpoint endpoint = *Endpoint::Parse(text);
        EXPECT_EQ(endpoint.HostText(), host) << text;
        EXPECT_EQ(endpoint.UrlHostText(), url) << text;
    }
}

}  // namespace
}  // namespace corvane::platform
