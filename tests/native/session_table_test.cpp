// The session directory's table on a made-up clock: announcements as ffmpeg, VLC and
// PulseAudio send them (with and without the payload type, compressed or not) are kept with
// their name, address and codec, refreshed, deleted by origin and hash, dropped after ten
// intervals or an hour, and bounded; hostile and malformed packets leave only a count.
#include "SessionTable.h"

#include "support/Quad.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Announce = 0x20, Delete = 0x24, Encrypted = 0x22, Compressed = 0x21;

std::string Description(const std::string& name, const std::string& group = "234.5.6.7",
                        int port = 5004, const char* media = "RTP/AVP 14") {
    return "v=0\r\no=- 1 1 IN IP4 192.0.2.9\r\ns=" + name + "\r\nc=IN IP4 " + group +
           "/255\r\nt=0 0\r\nm=audio " + std::to_string(port) + " " + media + "\r\n";
}

Bytes Sap(std::uint8_t flags, std::uint16_t hash, std::uint32_t origin, const std::string& sdp,
          bool withType = true, int authWords = 0) {
    Bytes b = {flags,
               static_cast<std::uint8_t>(authWords),
               static_cast<std::uint8_t>(hash >> 8),
               static_cast<std::uint8_t>(hash),
               static_cast<std::uint8_t>(origin >> 24),
               static_cast<std::uint8_t>(origin >> 16),
               static_cast<std::uint8_t>(origin >> 8),
               static_cast<std::uint8_t>(origin)};
    b.insert(b.end(), static_cast<std::size_t>(4 * authWords), 0xAA);
    Bytes payload;
    if (withType) {
        const char type[] = "application/sdp";
        payload.insert(payload.end(), type, type + sizeof type);
    }
    payload.insert(payload.end(), sdp.begin(), sdp.end());
    if (flags & 0x01) {
        uLongf size = compressBound(payload.size());
        Bytes packed(size);
        compress2(packed.data(), &size, payload.data(), payload.size(), 9);
        packed.resize(size);
        payload = packed;
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

SapVerdict Take(SessionTable& table, const Bytes& packet, std::uint32_t now) {
    return table.Take(packet.data(), static_cast<int>(packet.size()), now);
}

TEST(SessionTable, KeepsWhatAnnouncementsDescribe) {
    SessionTable table;
    ASSERT_TRUE(table.IsReady());
    const std::uint32_t a = Quad(192, 0, 2, 1), b = Quad(192, 0, 2, 2);
    EXPECT_EQ(Take(table, Sap(Announce, 0x1111, a, Description("Radio One")), 0),
              SapVerdict::Announcement);
    // ffmpeg's form: no payload type, the description straight after the origin.
    EXPECT_EQ(Take(table,
                   Sap(Announce, 0x2222, a, Description("Radio Two", "239.1.1.1", 6000), false), 0),
              SapVerdict::Announcement);
    EXPECT_EQ(Take(table,
                   Sap(Compressed, 0x3333, b,
                       Description("Packed", "239.1.1.2", 6002,
                                   "RTP/AVP 96\r\n"
                                   "a=rtpmap:96 L16/48000/2")),
                   0),
              SapVerdict::Announcement);
    // Authentication data is stepped over.
    EXPECT_EQ(Take(table, Sap(Announce, 0x4444, b, Description("Signed"), true, 2), 0),
              SapVerdict::Announcement);
    ASSERT_EQ(table.Count(), 4);
    EXPECT_STREQ(table.At(0).name, "Radio One");
    EXPECT_STREQ(table.At(0).address, "234.5.6.7:5004");
    EXPECT_STREQ(table.At(0).codec, "MPA");
    EXPECT_STREQ(table.At(1).address, "239.1.1.1:6000");
    EXPECT_STREQ(table.At(2).name, "Packed");
    EXPECT_STREQ(table.At(2).codec, "L16");
    EXPECT_STREQ(table.At(3).name, "Signed");
    ASSERT_NE(table.Named("Radio Two"), nullptr);
    EXPECT_EQ(table.Named("Radio Two")->hash, 0x2222);
    EXPECT_EQ(table.Named("Radio"), nullptr);
    // The kept description is the one announced, ready to be chosen from.
    const AnnouncedSession& one = table.At(0);
    EXPECT_EQ(std::string(one.description, one.description + one.length), Description("Radio One"));
    EXPECT_EQ(table.Refused(), 0);
}

TEST(SessionTable, RefreshesAndDeletesByOriginAndHash) {
    SessionTable table;
    const std::uint32_t a = Quad(192, 0, 2, 1), b = Quad(192, 0, 2, 2);
    Take(table, Sap(Announce, 7, a, Description("One")), 1000);
    Take(table, Sap(Announce, 7, a, Description("One")), 6000);
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.At(0).intervalMs, 5000u);
    EXPECT_EQ(table.At(0).lastHeardMs, 6000u);
    Take(table, Sap(Announce, 7, b, Description("Other origin")), 6000);
    ASSERT_EQ(table.Count(), 2);
    // A deletion of another hash, or from another origin, deletes nothing.
    EXPECT_EQ(Take(table, Sap(Delete, 8, a, Description("One")), 7000), SapVerdict::Deletion);
    EXPECT_EQ(table.Count(), 2);
    // A deletion that carries only the origin line still matches on the header.
    EXPECT_EQ(Take(table, Sap(Delete, 7, a, "o=- 1 1 IN IP4 192.0.2.9\r\n"), 7000),
              SapVerdict::Deletion);
    ASSERT_EQ(table.Count(), 1);
    EXPECT_STREQ(table.At(0).name, "Other origin");
    // A hash of 0 is told apart by the origin line.
    Take(table, Sap(Announce, 0, a, Description("Zero")), 8000);
    std::string other = Description("Zero, other");
    other.replace(other.find("o=- 1 1"), 7, "o=- 2 1");
    Take(table, Sap(Announce, 0, a, other), 8000);
    EXPECT_EQ(table.Count(), 3);
}

TEST(SessionTable, DropsSessionsNotAnnouncedForTenIntervalsOrAnHour) {
    const std::uint32_t hour = SessionTable::MinTimeoutMs;
    struct Case {
        const char* name;
        std::uint32_t first, interval; // interval 0: announced once
        std::uint32_t keptUntil;       // after the last announcement
    } cases[] = {
        {"once", 0, 0, hour},
        {"every five seconds", 0, 5000, hour},
        {"every ten minutes", 0, 600000, 6000000},
        {"across the clock's wrap", 0xFFFFF000u, 5000, hour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionTable table;
        const Bytes packet = Sap(Announce, 1, Quad(192, 0, 2, 1), Description("S"));
        Take(table, packet, c.first);
        std::uint32_t last = c.first;
        if (c.interval) {
            last = c.first + c.interval;
            Take(table, packet, last);
        }
        table.Expire(last + c.keptUntil);
        EXPECT_EQ(table.Count(), 1);
        table.Expire(last + c.keptUntil + 1);
        EXPECT_EQ(table.Count(), 0);
    }
}

TEST(SessionTable, RefusesHostilePacketsWithOnlyACount) {
    SessionTable table;
    const std::uint32_t a = Quad(192, 0, 2, 1);
    Bytes version0 = Sap(Announce, 1, a, Description("x"));
    version0[0] = 0x00;
    Bytes authPastTheEnd = Sap(Announce, 1, a, Description("x"));
    authPastTheEnd[1] = 200;
    Bytes badCompression = Sap(Compressed, 1, a, Description("x"));
    badCompression[12] ^= 0xFF;
    Bytes unterminatedType = {Announce, 0, 0, 1, 192, 0, 2, 1, 't', 'e', 'x', 't'};
    const Bytes cases[] = {
        Bytes{},
        Bytes{Announce, 0, 0},
        Bytes{Announce, 0, 0, 1, 192, 0},
        version0,
        authPastTheEnd,
        badCompression,
        unterminatedType,
        Sap(Announce, 1, a, "text/plain", false),
        Sap(Announce, 1, a, std::string("text/plain") + '\0' + Description("x"), false),
        Sap(Announce, 1, a, "not a description"),
        Sap(Announce, 1, a, Description(std::string(300, 'n'))),
        // More than an announcement may carry, plain and inflated from a few bytes.
        Sap(Announce, 1, a, Description("big") + "a=" + std::string(5000, 'x') + "\r\n"),
        Sap(Compressed, 1, a, Description("bomb") + "a=" + std::string(200000, 'x') + "\r\n"),
    };
    for (const Bytes& packet : cases)
        Take(table, packet, 0);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Refused(), static_cast<long>(sizeof cases / sizeof cases[0]));
    EXPECT_EQ(Take(table, Sap(Encrypted, 1, a, Description("secret")), 0), SapVerdict::Encrypted);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Ignored(), 1);
}

TEST(SessionTable, KeepsAtMostItsLimit) {
    SessionTable table;
    for (int i = 0; i <= SessionTable::MaxSessions; ++i)
        Take(table,
             Sap(Announce, static_cast<std::uint16_t>(i + 1), Quad(192, 0, 2, 1),
                 Description("S" + std::to_string(i))),
             0);
    EXPECT_EQ(table.Count(), SessionTable::MaxSessions);
    EXPECT_EQ(table.Refused(), 1);
    EXPECT_EQ(table.Named(("S" + std::to_string(SessionTable::MaxSessions)).c_str()), nullptr);
    // Those already kept are still refreshed.
    EXPECT_EQ(Take(table, Sap(Announce, 1, Quad(192, 0, 2, 1), Description("S0")), 10),
              SapVerdict::Announcement);
    EXPECT_EQ(table.At(0).lastHeardMs, 10u);
}

} // namespace
