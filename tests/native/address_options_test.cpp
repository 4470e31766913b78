// The address options as tables: server texts and addresses without options keep their
// meaning, the forms with options give source, group and interface, and every malformed form
// is refused.
#include "AddressOptions.h"

#include "support/Quad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using AddressOptions::ParseQuery;
using AddressOptions::ParseServerText;
using AddressOptions::QueryFault;

TEST(DottedQuad, Table) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0.0.0.0", true, 0},
        {"192.0.2.1", true, Quad(192, 0, 2, 1)},
        {"255.255.255.255", true, 0xffffffffu},
        {"001.002.003.004", true, Quad(1, 2, 3, 4)},
        {"", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.", false, 0},
        {".1.2.3", false, 0},
        {"1..2.3", false, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3.0256", false, 0},
        {"1.2.3.1000", false, 0},
        {"+1.2.3.4", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {"0x1.2.3.4", false, 0},
        {"16909060", false, 0},
        {"1.2.3.a", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t value = 0x5a5a5a5au;
        EXPECT_EQ(c.ok, AddressOptions::ParseDottedQuad(c.text, std::strlen(c.text), &value));
        EXPECT_EQ(c.ok ? c.value : 0x5a5a5a5au, value);
    }
    // The length bounds the text: what follows is not read.
    std::uint32_t value = 0;
    EXPECT_TRUE(AddressOptions::ParseDottedQuad("10.1.2.3@234.1.1.2", 8, &value));
    EXPECT_EQ(Quad(10, 1, 2, 3), value);
}

TEST(DottedQuad, FormatsWhatItParses) {
    const std::uint32_t values[] = {0, Quad(1, 2, 3, 4), Quad(192, 0, 2, 1), 0xffffffffu,
                                    Quad(10, 200, 0, 99)};
    for (std::uint32_t v : values) {
        char text[AddressOptions::dottedSize];
        AddressOptions::FormatDottedQuad(v, text);
        std::uint32_t back = ~v;
        ASSERT_TRUE(AddressOptions::ParseDottedQuad(text, std::strlen(text), &back)) << text;
        EXPECT_EQ(v, back) << text;
    }
}

TEST(ServerText, Table) {
    struct Case {
        std::string text;
        bool ok;
        std::string server;
        bool numeric;
        std::uint32_t address;
        bool hasSource;
        std::uint32_t source;
    };
    const std::string longest(259, '7');
    const Case cases[] = {
        // Texts without '@' pass as they are, whatever they hold: the reception judges them.
        {"234.1.1.2", true, "234.1.1.2", true, Quad(234, 1, 1, 2), false, 0},
        {"127.0.0.1", true, "127.0.0.1", true, Quad(127, 0, 0, 1), false, 0},
        {"0.0.0.0", true, "0.0.0.0", true, 0, false, 0},
        {"255.255.255.255", true, "255.255.255.255", true, 0xffffffffu, false, 0},
        {"", true, "", false, 0, false, 0},
        {"not an address", true, "not an address", false, 0, false, 0},
        {"234.1.1", true, "234.1.1", false, 0, false, 0},
        {"0xEA.1.1.2", true, "0xEA.1.1.2", false, 0, false, 0},
        {longest, true, longest, false, 0, false, 0},
        // A source and a group.
        {"192.0.2.7@234.1.1.2", true, "234.1.1.2", true, Quad(234, 1, 1, 2), true,
         Quad(192, 0, 2, 7)},
        {"127.0.0.1@239.255.255.255", true, "239.255.255.255", true, Quad(239, 255, 255, 255), true,
         Quad(127, 0, 0, 1)},
        {"10.0.0.1@224.0.0.0", true, "224.0.0.0", true, Quad(224, 0, 0, 0), true,
         Quad(10, 0, 0, 1)},
        // Malformed: no silently different reception.
        {"@234.1.1.2", false, "", false, 0, false, 0},
        {"192.0.2.7@", false, "", false, 0, false, 0},
        {"@", false, "", false, 0, false, 0},
        {"192.0.2.7@234.1.1.2@234.1.1.3", false, "", false, 0, false, 0},
        {"192.0.2.7@@234.1.1.2", false, "", false, 0, false, 0},
        {"192.0.2@234.1.1.2", false, "", false, 0, false, 0},
        {"192.0.2.7@234.1.1", false, "", false, 0, false, 0},
        {"host@234.1.1.2", false, "", false, 0, false, 0},
        {" 192.0.2.7@234.1.1.2", false, "", false, 0, false, 0},
        {"192.0.2.7 @234.1.1.2", false, "", false, 0, false, 0},
        {"192.0.2.7@234.1.1.2 ", false, "", false, 0, false, 0},
        // The group must be a group, the source a host.
        {"192.0.2.7@10.1.1.2", false, "", false, 0, false, 0},
        {"192.0.2.7@240.0.0.1", false, "", false, 0, false, 0},
        {"0.0.0.0@234.1.1.2", false, "", false, 0, false, 0},
        {"234.1.1.9@234.1.1.2", false, "", false, 0, false, 0},
        {"255.255.255.255@234.1.1.2", false, "", false, 0, false, 0},
        {"240.0.0.1@234.1.1.2", false, "", false, 0, false, 0},
        {std::string(260, '7'), false, "", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size() > 40 ? "long text" : c.text);
        AddressOptions::ServerParts parts = {};
        parts.server[0] = 'x';
        parts.server[1] = '\0';
        ASSERT_EQ(c.ok, ParseServerText(c.text.c_str(), &parts));
        if (!c.ok) {
            EXPECT_STREQ("x", parts.server); // untouched
            continue;
        }
        EXPECT_EQ(c.server, parts.server);
        EXPECT_EQ(c.numeric, parts.numeric);
        EXPECT_EQ(c.address, parts.address);
        EXPECT_EQ(c.hasSource, parts.hasSource);
        EXPECT_EQ(c.source, parts.source);
    }
    AddressOptions::ServerParts parts;
    EXPECT_FALSE(ParseServerText(nullptr, &parts));
}

TEST(Query, Table) {
    struct Case {
        const char* address;
        bool ok;
        bool hasInterface;
        std::uint32_t interfaceAddress;
    };
    const Case cases[] = {
        // Addresses without a query: no options.
        {"udp://234.1.1.2:10201/", true, false, 0},
        {"udp://234.1.1.2:10201", true, false, 0},
        {"udp://234.1.1.2/", true, false, 0},
        {"udp://234.1.1.2:10201/some/path", true, false, 0},
        {"udp://234.1.1.2:10201/\n", true, false, 0},
        // The options follow the port, with or without a '/' after it.
        {"udp://234.1.1.2:10201?iface=192.0.2.1", true, true, Quad(192, 0, 2, 1)},
        // Nothing closes the server: no options (the address rules refuse that server).
        {"udp://234.1.1.2?iface=192.0.2.1", true, false, 0},
        {"udp://234.1.1.2:10201/?", true, false, 0},
        // The interface.
        {"udp://234.1.1.2:10201/?iface=192.0.2.1", true, true, Quad(192, 0, 2, 1)},
        {"udp://234.1.1.2/?iface=198.51.100.1", true, true, Quad(198, 51, 100, 1)},
        {"udp://192.0.2.9@234.1.1.2:10201/?iface=192.0.2.1", true, true, Quad(192, 0, 2, 1)},
        {"udp://234.1.1.2:10201/path?iface=192.0.2.1", true, true, Quad(192, 0, 2, 1)},
        {"udp://234.1.1.2:10201/?iface=0.0.0.0", true, true, 0},
        // Malformed.
        {"udp://234.1.1.2:10201/?iface=", false, false, 0},
        {"udp://234.1.1.2:10201/?iface", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1/", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1\n", false, false, 0},
        // An adapter's name is taken (the reception finds the adapter); one that could be
        // taken for a broken address is not.
        {"udp://234.1.1.2:10201/?iface=eth0", true, true, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=234.1.1.2", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=255.255.255.255", false, false, 0},
        {"udp://234.1.1.2:10201/?IFACE=192.0.2.1", false, false, 0},
        {"udp://234.1.1.2:10201/?ttl=1", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1&", false, false, 0},
        {"udp://234.1.1.2:10201/?&iface=192.0.2.1", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1&iface=192.0.2.1", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1&ttl=1", false, false, 0},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1?iface=192.0.2.2", false, false, 0},
        {"udp://234.1.1.2:10201/?=192.0.2.1", false, false, 0},
        {"http://234.1.1.2:10201/?iface=192.0.2.1", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        AddressOptions::QueryParts parts = {true, 0x5a5a5a5au, false, 0};
        ASSERT_EQ(c.ok, ParseQuery(c.address, &parts));
        if (!c.ok) {
            EXPECT_TRUE(parts.hasInterface); // untouched
            EXPECT_EQ(0x5a5a5a5au, parts.interfaceAddress);
            continue;
        }
        EXPECT_EQ(c.hasInterface, parts.hasInterface);
        EXPECT_EQ(c.interfaceAddress, parts.interfaceAddress);
    }
    AddressOptions::QueryParts parts;
    EXPECT_FALSE(ParseQuery(nullptr, &parts));
}

TEST(Query, LatencyTable) {
    const struct {
        const char* address;
        bool ok;
        bool hasLatency;
        int latencyMs;
        bool hasInterface;
    } cases[] = {
        {"udp://234.1.1.2:10201/", true, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=300", true, true, 300, false},
        {"udp://234.1.1.2:10201/?latency=200", true, true, 200, false},
        {"udp://234.1.1.2:10201/?latency=6000", true, true, 6000, false},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1&latency=1000", true, true, 1000, true},
        {"udp://234.1.1.2:10201/?latency=1000&iface=192.0.2.1", true, true, 1000, true},
        {"udp://192.0.2.9@234.1.1.2/?latency=3000", true, true, 3000, false},
        // Out of range, malformed, given twice.
        {"udp://234.1.1.2:10201/?latency=199", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=6001", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=0", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=000300", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=99999999999", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=-300", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=+300", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=300ms", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency= 300", false, false, 0, false},
        {"udp://234.1.1.2:10201/?LATENCY=300", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latencyx=300", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=300&latency=300", false, false, 0, false},
        {"udp://234.1.1.2:10201/?latency=300&", false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        AddressOptions::QueryParts parts = {true, 0x5a5a5a5au, true, 77};
        ASSERT_EQ(c.ok, ParseQuery(c.address, &parts));
        if (!c.ok) {
            EXPECT_EQ(77, parts.latencyMs); // untouched
            continue;
        }
        EXPECT_EQ(c.hasLatency, parts.hasLatency);
        EXPECT_EQ(c.hasLatency ? c.latencyMs : 0, parts.latencyMs);
        EXPECT_EQ(c.hasInterface, parts.hasInterface);
    }
}

// "program": a transport stream's program_number, alone or beside the interface.
TEST(Query, Program) {
    struct Case {
        const char* address;
        bool ok;
        bool hasProgram;
        int program;
        bool hasInterface;
    };
    const Case cases[] = {
        {"udp://234.1.1.2:10201/", true, false, 0, false},
        {"udp://234.1.1.2:10201/?program=1", true, true, 1, false},
        {"udp://234.1.1.2:10201/?program=65535", true, true, 65535, false},
        {"udp://234.1.1.2:10201/?program=2&iface=192.0.2.1", true, true, 2, true},
        {"udp://234.1.1.2:10201/?iface=192.0.2.1&program=300", true, true, 300, true},
        {"udp://234.1.1.2:10201/?program=0", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=65536", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=012", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=-1", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=+1", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=1x", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=100000", false, false, 0, false},
        {"udp://234.1.1.2:10201/?program=1&program=1", false, false, 0, false},
        {"udp://234.1.1.2:10201/?programs=1", false, false, 0, false},
        {"udp://234.1.1.2:10201/?Program=1", false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        AddressOptions::QueryParts parts = {};
        parts.hasProgram = true;
        parts.program = 77;
        ASSERT_EQ(c.ok, ParseQuery(c.address, &parts));
        if (!c.ok) {
            EXPECT_EQ(77, parts.program); // untouched
            continue;
        }
        EXPECT_EQ(c.hasProgram, parts.hasProgram);
        EXPECT_EQ(c.program, parts.program);
        EXPECT_EQ(c.hasInterface, parts.hasInterface);
    }
}

// "format": the PCM format of a dynamic RTP payload type, beside the other options.
TEST(Query, Format) {
    const struct {
        const char* address;
        bool ok;
        const char* format; // as FormatPcmFormat writes it, "" for none
        bool hasProgram;
    } cases[] = {
        {"udp://234.1.1.2:10201/", true, "", false},
        {"udp://234.1.1.2:10201/?format=L24/48000/2", true, "L24/48000/2", false},
        {"udp://234.1.1.2:10201?format=l16/44100", true, "L16/44100/1", false},
        {"udp://234.1.1.2:10201/?format=PCMU/8000/1&program=2", true, "PCMU/8000/1", true},
        {"udp://234.1.1.2:10201/?program=2&format=PCMA/8000", true, "PCMA/8000/1", true},
        {"udp://234.1.1.2:10201/?format=L24/48000/8", true, "L24/48000/8", false},
        {"udp://234.1.1.2:10201/?format=L24", false, "", false},
        {"udp://234.1.1.2:10201/?format=L24/48000/0", false, "", false},
        {"udp://234.1.1.2:10201/?format=MPA/90000", false, "", false},
        {"udp://234.1.1.2:10201/?format=", false, "", false},
        {"udp://234.1.1.2:10201/?format", false, "", false},
        {"udp://234.1.1.2:10201/?format=L24/48000/2&format=L24/48000/2", false, "", false},
        {"udp://234.1.1.2:10201/?Format=L24/48000/2", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        AddressOptions::QueryParts parts = {};
        ASSERT_EQ(c.ok, ParseQuery(c.address, &parts));
        if (!c.ok)
            continue;
        char written[PcmFormatTextSize] = "";
        if (parts.hasFormat)
            FormatPcmFormat(parts.format, written);
        EXPECT_STREQ(c.format, written);
        EXPECT_EQ(c.hasProgram, parts.hasProgram);
    }
}

// "channels": the PCM channels that play, one (mono) or two different ones, from 1.
TEST(Query, Channels) {
    const struct {
        const char* address;
        bool ok;
        int first, second;
    } cases[] = {
        {"udp://234.1.1.2:10201/?channels=3,4", true, 3, 4},
        {"udp://234.1.1.2:10201/?channels=5", true, 5, 0},
        {"udp://234.1.1.2:10201/?channels=2,1&format=L24/48000/8", true, 2, 1},
        {"udp://234.1.1.2:10201/?channels=64,63", true, 64, 63},
        {"udp://234.1.1.2:10201/?channels=65", false, 0, 0},
        {"udp://234.1.1.2:10201/?channels=0", false, 0, 0},
        {"udp://234.1.1.2:10201/?channels=3,3", false, 0, 0},
        {"udp://234.1.1.2:10201/?channels=3,", false, 0, 0},
        {"udp://234.1.1.2:10201/?channels=,4", false, 0, 0},
        {"udp://234.1.1.2:10201/?channels=1,2,3", false, 0, 0},
        {"udp://234.1.1.2:10201/?channels=03", false, 0, 0},
        {"udp://234.1.1.2:10201/?channels=", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        AddressOptions::QueryParts parts = {};
        ASSERT_EQ(c.ok, ParseQuery(c.address, &parts));
        if (!c.ok)
            continue;
        EXPECT_TRUE(parts.hasChannels);
        EXPECT_EQ(c.first, parts.channels.first);
        EXPECT_EQ(c.second, parts.channels.second);
    }
}

// Each fault names the option that is wrong and what it takes, and lists every option.
TEST(Query, FaultSentences) {
    const char options[] = "; options: iface=ADAPTER, latency=200-6000, program=1-65535, "
                           "format=L24/48000/2, channels=N,M";
    const struct {
        const char* address;
        QueryFault::Kind kind;
        const char* sentence;
    } cases[] = {
        {"udp://234.1.1.2:5004/?latency=50", QueryFault::BadValue,
         "the option \"latency=50\" is wrong: latency takes 200 to 6000 ms"},
        {"udp://234.1.1.2:5004/?latency=abc", QueryFault::BadValue,
         "the option \"latency=abc\" is wrong: latency takes 200 to 6000 ms"},
        {"udp://234.1.1.2:5004?program=0", QueryFault::BadValue,
         "the option \"program=0\" is wrong: program takes 1 to 65535"},
        {"udp://234.1.1.2:5004/?iface=1.2.3", QueryFault::BadValue,
         "the option \"iface=1.2.3\" is wrong: iface takes an adapter's address, "
         "index or name"},
        {"udp://234.1.1.2:5004/?ttl=1", QueryFault::UnknownName, "the option \"ttl=1\" is unknown"},
        {"udp://234.1.1.2:5004/?iface=192.0.2.1&program=2&program=3", QueryFault::GivenTwice,
         "the option program is given twice"},
        {"udp://234.1.1.2:5004/?latency", QueryFault::NoValue,
         "the option \"latency\" is wrong: latency takes 200 to 6000 ms"},
        {"udp://234.1.1.2:5004/?latency=300&", QueryFault::EmptyPair,
         "the address has an empty option (\"&\" with nothing beside it)"},
        {"udp://234.1.1.2:5004/?&latency=300", QueryFault::EmptyPair,
         "the address has an empty option (\"&\" with nothing beside it)"},
        {"udp://234.1.1.2:5004/?format=L20/48000/2", QueryFault::BadValue,
         "the option \"format=L20/48000/2\" is wrong: format takes ENCODING/RATE/CHANNELS (L16, "
         "L24, PCMU or PCMA; 1000 to 384000 Hz; 1 to 64 channels)"},
        {"udp://234.1.1.2:5004/?channels=3,3", QueryFault::BadValue,
         "the option \"channels=3,3\" is wrong: channels takes N or N,M, two different channels "
         "from 1 to 64"},
        // A long pair is cut to 24 characters, so that the list of options still fits a refusal.
        {"udp://234.1.1.2:5004/?latency=123456789012345678901234567890", QueryFault::BadValue,
         "the option \"latency=1234567890123456\" is wrong: latency takes 200 to 6000 ms"},
        // The longest sentence there is: the widest text of what an option takes after a pair
        // cut short.
        {"udp://234.1.1.2:5004/?format=L24/48000/2/2/2/2/2/2/2", QueryFault::BadValue,
         "the option \"format=L24/48000/2/2/2/2\" is wrong: format takes ENCODING/RATE/CHANNELS "
         "(L16, L24, PCMU or PCMA; 1000 to 384000 Hz; 1 to 64 channels)"},
        // The widest range text after a pair cut short.
        {"udp://234.1.1.2:5004/?iface=1234567890123456789012345678", QueryFault::BadValue,
         "the option \"iface=123456789012345678\" is wrong: iface takes an adapter's "
         "address, index or name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        AddressOptions::QueryParts parts = {};
        QueryFault fault;
        ASSERT_FALSE(ParseQuery(c.address, &parts, &fault));
        EXPECT_EQ(c.kind, fault.kind);
        char text[320];
        AddressOptions::DescribeQueryFault(fault, text, sizeof text);
        // It fits a refusal of the source filter's (ReceptionRefusalSize) whole.
        EXPECT_LT(std::strlen(text), 256u);
        EXPECT_EQ(std::string(c.sentence) + options, text);
        // Cut to any buffer, and always terminated.
        char small[40];
        std::memset(small, '#', sizeof small);
        AddressOptions::DescribeQueryFault(fault, small, 24);
        EXPECT_EQ(std::string(text).substr(0, 23), small);
        EXPECT_EQ('#', small[24]);
    }
    QueryFault none;
    char text[8] = "x";
    AddressOptions::DescribeQueryFault(none, text, sizeof text);
    EXPECT_STREQ("", text);
}

} // namespace

namespace {

std::string HostText(const IpAddress& address) {
    char text[hostTextSize];
    FormatHost(address, text, sizeof text);
    return text;
}

TEST(ServerText, Ipv6FormsAndTheirRefusals) {
    struct Case {
        const char* text;
        bool ok;
        const char* server; // the group (or server) as given
        const char* host;   // its address as FormatHost writes it ("" none)
        const char* source; // the source's ("" none)
        const char* fault;  // the reason a refusal names ("" the shape as a whole)
    };
    const Case cases[] = {
        {"[ff15::1]", true, "[ff15::1]", "[ff15::1]", "", ""},
        {"ff15::1", true, "ff15::1", "[ff15::1]", "", ""},
        {"[::1]", true, "[::1]", "[::1]", "", ""},
        {"[2001:DB8::7]", true, "[2001:DB8::7]", "[2001:db8::7]", "", ""},
        {"[ff02::1%252]", true, "[ff02::1%252]", "[ff02::1%252]", "", ""},
        {"ff02::1%2", true, "ff02::1%2", "[ff02::1%252]", "", ""},
        {"[2001:db8::7]@[ff3e::8000:1]", true, "[ff3e::8000:1]", "[ff3e::8000:1]", "[2001:db8::7]",
         ""},
        {"2001:db8::7@ff35::1", true, "ff35::1", "[ff35::1]", "[2001:db8::7]", ""},
        // Refused, with the reason where one part is to blame.
        {"[ff15::1", false, "", "", "", "the '[' has no closing ']'"},
        {"[ff15::1]x", false, "", "", "", "text follows the ']'"},
        {"ff15::1%2", false, "", "", "", "a zone is only for a link-local address"},
        {"[2001:db8::1%252]", false, "", "", "", "a zone is only for a link-local address"},
        {"[fe80::1%eth0]", false, "", "", "", "the zone after '%' is no interface index"},
        {"ff15:::1", false, "", "", "", "it is no IPv4 or IPv6 address"},
        {"[2001:db8::7@[ff35::1]", false, "", "", "", "the '[' has no closing ']'"},
        {"192.0.2.7@[ff35::1]", false, "", "", "",
         "the source and the group are of different families"},
        {"[2001:db8::7]@234.1.1.2", false, "", "", "",
         "the source and the group are of different families"},
        {"[ff15::2]@[ff35::1]", false, "", "", "", ""},
        {"[::]@[ff35::1]", false, "", "", "", ""},
        {"[2001:db8::7]@[2001:db8::8]", false, "", "", "", ""},
        // IPv4 texts keep their refusal without a reason of its own.
        {"1.2.3@234.1.1.2", false, "", "", "", ""},
        {"host@234.1.1.2", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AddressOptions::ServerParts parts = {};
        const char* fault = "untouched";
        ASSERT_EQ(c.ok, ParseServerText(c.text, &parts, &fault));
        EXPECT_STREQ(c.fault, fault);
        if (!c.ok)
            continue;
        EXPECT_STREQ(c.server, parts.server);
        EXPECT_TRUE(parts.numeric);
        EXPECT_EQ(0u, parts.address); // no IPv4 value
        EXPECT_EQ(c.host, HostText(parts.host));
        EXPECT_EQ(c.source[0] != '\0', parts.hasSource);
        EXPECT_EQ(c.source, HostText(parts.sourceHost));
    }
}

TEST(Query, InterfaceByAddressIndexOrName) {
    using Kind = AddressOptions::InterfaceChoice::Kind;
    struct Case {
        const char* address;
        bool ok;
        Kind kind;
        const char* text; // FormatInterfaceChoice's
    };
    const Case cases[] = {
        {"udp://[ff15::1]:5004/?iface=fd00::1", true, Kind::Address, "fd00::1"},
        {"udp://[ff15::1]:5004/?iface=[fd00::1]", true, Kind::Address, "fd00::1"},
        {"udp://[ff15::1]:5004/?iface=FD00:0::1", true, Kind::Address, "fd00::1"},
        {"udp://[ff02::1]:5004/?iface=[fe80::1%253]", true, Kind::Address, "fe80::1%3"},
        {"udp://[ff02::1]:5004/?iface=fe80::1%3", true, Kind::Address, "fe80::1%3"},
        {"udp://[ff15::1]:5004/?iface=3", true, Kind::Index, "3"},
        {"udp://[ff15::1]:5004/?iface=4294967295", true, Kind::Index, "4294967295"},
        {"udp://[ff15::1]:5004/?iface=t0", true, Kind::Name, "t0"},
        {"udp://[ff15::1]:5004/?iface=Ethernet 2", true, Kind::Name, "Ethernet 2"},
        {"udp://234.1.1.2:5004/?iface=192.0.2.1", true, Kind::Address, "192.0.2.1"},
        {"udp://234.1.1.2:5004/?iface=0.0.0.0", true, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=0", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=03", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=4294967296", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=::", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=ff15::1", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=fd00::1%3", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=[fd00::1", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=fd00:::1", false, Kind::Routed, ""},
        {"udp://[ff15::1]:5004/?iface=a%20b", false, Kind::Routed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        AddressOptions::QueryParts parts = {};
        ASSERT_EQ(c.ok, ParseQuery(c.address, &parts));
        if (!c.ok)
            continue;
        EXPECT_TRUE(parts.hasInterface);
        EXPECT_EQ(c.kind, parts.chosen.kind);
        char text[AddressOptions::interfaceTextSize];
        AddressOptions::FormatInterfaceChoice(parts.chosen, text);
        EXPECT_STREQ(c.text, text);
        // What is written reads back as the same choice.
        AddressOptions::InterfaceChoice back;
        ASSERT_TRUE(AddressOptions::ParseInterfaceText(text, std::strlen(text), &back));
        EXPECT_EQ(parts.chosen.kind, back.kind);
        EXPECT_EQ(parts.chosen.address, back.address);
        EXPECT_EQ(parts.chosen.index, back.index);
        EXPECT_STREQ(parts.chosen.name, back.name);
    }
}

TEST(Title, Ipv6HostsAreShownCanonically) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"udp://[FF15:0:0::1]:5004/", "udp://[ff15::1]:5004/"},
        {"udp://[2001:DB8::7]@[ff3E::8000:1]:5004/?iface=FD00:0::1",
         "udp://[2001:db8::7]@[ff3e::8000:1]:5004/?iface=FD00:0::1"},
        {"udp://[fe80::1%2]:5004/", "udp://[fe80::1%252]:5004/"},
        {"udp://234.1.1.2:5004/", "udp://234.1.1.2:5004/"},
        {"udp://[ff15::1:5004/", "udp://[ff15::1:5004/"},
        {"udp://[x]:5004/[FF15::0:1]", "udp://[x]:5004/[FF15::0:1]"},
        {"http://[FF15::0:1]/", "http://[FF15::0:1]/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        char text[128];
        AddressOptions::CanonicalHosts(c.address, text, sizeof text);
        EXPECT_STREQ(c.shown, text);
    }
    char small[10];
    AddressOptions::CanonicalHosts("udp://[FF15:0:0::1]:5004/", small, sizeof small);
    EXPECT_STREQ("udp://[ff", small);
}

} // namespace
