// The reception's configuration as tables: which server texts name an address, a group or
// none (the reception opens on these numbers alone), and a source replaced without reading
// the text again.
#include "ReceptionConfig.h"

#include "support/Quad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ReceptionConfig, ServerAddresses) {
    struct Case {
        const char* text;
        bool hasAddress;
        std::uint32_t address;
        bool group;
        std::uint32_t source;
    };
    const Case cases[] = {
        {"224.0.0.0", true, Quad(224, 0, 0, 0), true, 0},
        {"239.255.255.255", true, Quad(239, 255, 255, 255), true, 0},
        {"234.1.1.2", true, Quad(234, 1, 1, 2), true, 0},
        {"223.255.255.255", true, Quad(223, 255, 255, 255), false, 0},
        {"240.0.0.1", true, Quad(240, 0, 0, 1), false, 0},
        {"127.0.0.1", true, Quad(127, 0, 0, 1), false, 0},
        // Any sender.
        {"0.0.0.0", true, 0, false, 0},
        // Four decimal parts, leading zeros included, are read in decimal.
        {"001.002.003.004", true, Quad(1, 2, 3, 4), false, 0},
        {"192.0.2.7@234.1.1.2", true, Quad(234, 1, 1, 2), true, Quad(192, 0, 2, 7)},
        // No server: the broadcast address, names, and every text that is not four decimal
        // parts, whatever other parsers make of it.
        {"255.255.255.255", false, 0, false, 0},
        {"localhost", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"234.1.1", false, 0, false, 0},
        {"0352.1.1.2", false, 0, false, 0},
        {"0xEA.1.1.2", false, 0, false, 0},
        {"234.1.257", false, 0, false, 0},
        {"3925934338", false, 0, false, 0},
        {"234.1.1.2 ", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReceptionConfig config;
        ASSERT_TRUE(config.SetServerText(c.text));
        EXPECT_STREQ(c.text, config.ServerText());
        EXPECT_EQ(c.hasAddress, config.HasServerAddress());
        EXPECT_EQ(c.address, config.ServerAddress());
        EXPECT_EQ(c.group, config.IsGroup());
        EXPECT_EQ(c.source, config.Source());
    }
}

TEST(ReceptionConfig, ARefusedServerTextChangesNothing) {
    ReceptionConfig config;
    ASSERT_TRUE(config.SetServerText("192.0.2.7@234.1.1.2"));
    for (const char* text : {"@234.1.1.2", "192.0.2.7@10.1.1.2", "234.1.1@234.1.1.2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(config.SetServerText(text));
        EXPECT_STREQ("192.0.2.7@234.1.1.2", config.ServerText());
        EXPECT_EQ(Quad(234, 1, 1, 2), config.ServerAddress());
        EXPECT_EQ(Quad(192, 0, 2, 7), config.Source());
    }
    EXPECT_FALSE(config.SetServerText(std::string(260, '7').c_str()));
    EXPECT_FALSE(config.SetServerText(nullptr));
    EXPECT_STREQ("192.0.2.7@234.1.1.2", config.ServerText());
}

TEST(ReceptionConfig, TheSourceIsReplacedInTheText) {
    struct Step {
        std::uint32_t source;
        bool ok;
        const char* text; // the server text afterwards
    };
    const struct {
        const char* server;
        Step steps[4];
    } cases[] = {
        {"234.1.1.2",
         {{Quad(192, 0, 2, 7), true, "192.0.2.7@234.1.1.2"},
          {Quad(10, 0, 0, 1), true, "10.0.0.1@234.1.1.2"},
          {Quad(234, 1, 1, 9), false, "10.0.0.1@234.1.1.2"},
          {0, true, "234.1.1.2"}}},
        // A source needs a group.
        {"127.0.0.1",
         {{Quad(192, 0, 2, 7), false, "127.0.0.1"},
          {0xffffffffu, false, "127.0.0.1"},
          {0, true, "127.0.0.1"},
          {Quad(10, 0, 0, 1), false, "127.0.0.1"}}},
        {"not an address",
         {{Quad(192, 0, 2, 7), false, "not an address"},
          {0, true, "not an address"},
          {Quad(10, 0, 0, 1), false, "not an address"},
          {0, true, "not an address"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        ReceptionConfig config;
        ASSERT_TRUE(config.SetServerText(c.server));
        const bool hadAddress = config.HasServerAddress();
        const std::uint32_t address = config.ServerAddress();
        std::uint32_t source = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.source);
            EXPECT_EQ(step.ok, config.SetSource(step.source));
            if (step.ok)
                source = step.source;
            EXPECT_STREQ(step.text, config.ServerText());
            EXPECT_EQ(source, config.Source());
            EXPECT_EQ(hadAddress, config.HasServerAddress());
            EXPECT_EQ(address, config.ServerAddress());
            // The text reads back as the same configuration.
            ReceptionConfig again;
            ASSERT_TRUE(again.SetServerText(config.ServerText()));
            EXPECT_EQ(config.Source(), again.Source());
            EXPECT_EQ(config.ServerAddress(), again.ServerAddress());
        }
    }
}

TEST(ReceptionConfig, Defaults) {
    const ReceptionConfig config;
    EXPECT_STREQ("234.1.1.2", config.ServerText());
    EXPECT_TRUE(config.IsGroup());
    EXPECT_EQ(Quad(234, 1, 1, 2), config.ServerAddress());
    EXPECT_EQ(0u, config.Source());
    EXPECT_EQ(Contract::defaultPort, config.Port());
    EXPECT_EQ(0u, config.Interface());
    EXPECT_EQ(ReceptionConfig::defaultWatchdogSeconds, config.WatchdogSeconds());
}

TEST(ReceptionConfig, Ipv6GroupsTakeSourcesOfTheirFamilyOnly) {
    ReceptionConfig config;
    ASSERT_TRUE(config.SetServerText("[ff35::1]"));
    EXPECT_TRUE(config.HasServerAddress());
    EXPECT_TRUE(config.IsV6());
    EXPECT_TRUE(config.IsGroup());
    EXPECT_EQ(0u, config.ServerAddress());
    IpAddress source;
    ASSERT_TRUE(ParseHost("2001:DB8::7", 11, &source, nullptr));
    ASSERT_TRUE(config.SetSource(source));
    EXPECT_STREQ("[2001:db8::7]@[ff35::1]", config.ServerText());
    EXPECT_EQ(source, config.SourceHost());
    EXPECT_EQ(0u, config.Source());
    // An IPv4 source, a group as a source, none.
    EXPECT_FALSE(config.SetSource(Quad(192, 0, 2, 7)));
    IpAddress group;
    ASSERT_TRUE(ParseHost("ff15::1", 7, &group, nullptr));
    EXPECT_FALSE(config.SetSource(group));
    EXPECT_STREQ("[2001:db8::7]@[ff35::1]", config.ServerText());
    ASSERT_TRUE(config.SetSource(IpAddress()));
    EXPECT_STREQ("[ff35::1]", config.ServerText());
    // An IPv4 group takes no IPv6 source; a unicast IPv6 server no source at all.
    ASSERT_TRUE(config.SetServerText("234.1.1.2"));
    EXPECT_FALSE(config.SetSource(source));
    ASSERT_TRUE(config.SetServerText("[::1]"));
    EXPECT_TRUE(config.HasServerAddress());
    EXPECT_FALSE(config.IsGroup());
    EXPECT_FALSE(config.SetSource(source));
}

} // namespace
