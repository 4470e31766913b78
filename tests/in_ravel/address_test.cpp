// The address rules on their own: how a server text and a port are taken from an address, the
// current address that Play keeps, and the player's title; every write checked against the
// bytes just past its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AddressRules.h"

namespace {

const std::string longServer259(259, 's');
const std::string longServer260(260, 's');

struct ServerCase {
    std::string address;
    bool ok;
    std::string server;
};

TEST(ParseServer, TakesTheTextBetweenSchemeAndSeparator) {
    const ServerCase cases[] = {
        {"udp://234.1.1.2:10201/", true, "234.1.1.2"},
        {"udp://234.1.1.2/", true, "234.1.1.2"},
        {"udp://host:/", true, "host"},
        {"udp://a/", true, "a"},
        {"udp://Host Name:1/", true, "Host Name"}, // case and blanks pass unchanged
        {"udp://host/\n", true, "host"},           // a line feed after the separator is no matter
        {"udp://host/x:5/", true, "host"},
        {"udp://" + longServer259 + "/", true, longServer259},
        {"udp://" + longServer259 + ":7/", true, longServer259},
        {"udp://" + longServer260 + "/", false, ""},
        {"udp://" + longServer260 + longServer260 + "/", false, ""},
        {"udp://:4000/", false, ""},
        {"udp:///", false, ""},
        {"udp://", false, ""},
        {"udp:/", false, ""},
        {"", false, ""},
        {"udp://host", false, ""},
        {"udp://ho\nst/", false, ""},
        {"udp://host\n/", false, ""},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<char> server(AddressRules::serverSize + 8, '#');
        EXPECT_EQ(AddressRules::ParseServer(c.address.c_str(), server.data()), c.ok);
        if (c.ok)
            EXPECT_EQ(std::string(server.data()), c.server);
        else
            EXPECT_EQ(server[0], '#') << "a failed parse leaves the buffer untouched";
        for (size_t i = AddressRules::serverSize; i < server.size(); ++i)
            EXPECT_EQ(server[i], '#') << "written past the server buffer at " << i;
    }
}

struct PortCase {
    std::string address;
    int port;
};

// The port is read whether or not a '/' closes it; 10201 only when none is given; any other
// text, 0 and values above 65535 are no port (0).
TEST(ParsePort, ReadsDigitsUpToTheirEndAndRefusesAnythingElse) {
    const PortCase cases[] = {
        {"udp://234.1.1.2:10201/", 10201},
        {"udp://234.1.1.2:4000/", 4000},
        {"udp://234.1.1.2:5004", 5004}, // as other players and senders write it
        {"udp://234.1.1.2:5004?program=2", 5004},
        {"udp://234.1.1.2:5004/?program=2", 5004},
        {"udp://234.1.1.2:4000\n", 4000},
        {"udp://234.1.1.2:1/", 1},
        {"udp://234.1.1.2:65535", 65535},
        {"udp://234.1.1.2:04000/", 4000}, // five digits
        {"udp://234.1.1.2/", 10201},      // no ':': no port given
        {"udp://host/:4000/", 10201},     // '/' comes before ':'
        {"udp://host\n:4000/", 10201},    // so does a line feed
        {"udp://", 10201},
        {"udp:", 10201},
        {"", 10201},
        {"udp://:4000/", 4000},
        // No port.
        {"udp://234.1.1.2:0/", 0},
        {"udp://234.1.1.2:0", 0},
        {"udp://234.1.1.2:65536", 0},
        {"udp://234.1.1.2:70000", 0},
        {"udp://234.1.1.2:004000/", 0}, // six digits
        {"udp://host:4294967297/", 0},
        {"udp://host:", 0},
        {"udp://host:/", 0},
        {"udp://host: 99/", 0},
        {"udp://host:99x/", 0},
        {"udp://host:-5/", 0},
        {"udp://host:+7/", 0},
        {"udp://host:x/", 0},
        {"udp://host:5004 ", 0},
        {"udp://host:5004:1/", 0},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(AddressRules::ParsePort(c.address.c_str()), c.port);
    }
}

TEST(CopyPortText, GivesThePortAsWrittenForTheRefusal) {
    const struct {
        const char* address;
        std::size_t size;
        const char* text;
    } cases[] = {
        {"udp://h:70000", 24, "70000"},
        {"udp://h:5x/?a=1", 24, "5x"},
        {"udp://h/", 24, ""},
        {"udp://h:", 24, ""},
        {"udp://h:123456789012345678/", 24, "1234567890123456"},
        {"udp://h:70000", 3, "70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<char> text(c.size + 8, '#');
        AddressRules::CopyPortText(c.address, text.data(), c.size);
        EXPECT_EQ(std::string(text.data()), c.text);
        for (size_t i = c.size; i < text.size(); ++i)
            EXPECT_EQ(text[i], '#') << "written past the text at " << i;
    }
}

TEST(IsUdpAddress, NeedsTheExactLowerCaseScheme) {
    EXPECT_TRUE(AddressRules::IsUdpAddress("udp://"));
    EXPECT_TRUE(AddressRules::IsUdpAddress("udp://234.1.1.2:10201/"));
    for (const char* no : {"UDP://host:1/", "Udp://h/", "udp:/", "udp", "", " udp://h/",
                           "http://h/", "C:\\music\\a.mp3", "a.mp2", "b.mpg"}) {
        SCOPED_TRACE(no);
        EXPECT_FALSE(AddressRules::IsUdpAddress(no));
    }
    EXPECT_FALSE(AddressRules::IsUdpAddress(nullptr));
}

struct CurrentCase {
    std::string address;
    bool ok;
    std::string current;
};

// The '/' that closes server and port is added only where the address has neither it nor
// options: an address with options is kept as written, so that the title ends in them.
TEST(SetCurrentAddress, ClosesABareServerAndPortAndRefusesWhatCannotFit) {
    const std::string fits(AddressRules::maxAddressLength, 'a');
    const std::string fitsWithSlash = fits.substr(1) + "/";
    const std::string tooLong(AddressRules::maxAddressLength + 1, 'a');
    const CurrentCase cases[] = {
        {"udp://234.1.1.2:4000", true, "udp://234.1.1.2:4000/"},
        {"udp://234.1.1.2/", true, "udp://234.1.1.2/"},
        {"udp://234.1.1.2:10523/?program=2", true, "udp://234.1.1.2:10523/?program=2"},
        {"udp://234.1.1.2:10523?program=2", true, "udp://234.1.1.2:10523?program=2"},
        {"udp://234.1.1.2:10523/x", true, "udp://234.1.1.2:10523/x"},
        {"udp://", true, "udp://"},
        {fits, true, fits + "/"},
        {fitsWithSlash, true, fitsWithSlash},
        {tooLong, false, ""},
        {tooLong + "/", false, ""},
    };
    for (const CurrentCase& c : cases) {
        SCOPED_TRACE(c.address.size());
        std::vector<char> current(AddressRules::currentAddressSize + 8, '#');
        EXPECT_EQ(AddressRules::SetCurrentAddress(current.data(), c.address.c_str()), c.ok);
        if (c.ok)
            EXPECT_EQ(std::string(current.data()), c.current);
        else
            EXPECT_EQ(current[0], '#');
        for (size_t i = AddressRules::currentAddressSize; i < current.size(); ++i)
            EXPECT_EQ(current[i], '#') << "written past the current address at " << i;
    }
}

struct TitleCase {
    const char* file;
    size_t size;
    std::string title;
};

TEST(ComposeTitle, NamesTheFileOrTheCurrentAddressAndStaysInsideTheBuffer) {
    const char current[] = "udp://234.1.1.2:4000/";
    const std::string longFile(3000, 'f');
    const std::string prefix = "Lumacast - ";
    const TitleCase cases[] = {
        {nullptr, 2048, prefix + current},
        {"", 2048, prefix + current},
        {"udp://10.0.0.1:5/", 2048, prefix + "udp://10.0.0.1:5/"},
        {longFile.c_str(), 2048, prefix + longFile.substr(0, 2047 - prefix.size())},
        {"udp://x/", 5, "Luma"},
        {"udp://x/", 1, ""},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> title(c.size + 8, '#');
        AddressRules::ComposeTitle(title.data(), c.size, c.file, current);
        EXPECT_EQ(std::string(title.data()), c.title);
        for (size_t i = c.size; i < title.size(); ++i)
            EXPECT_EQ(title[i], '#') << "written past the title at " << i;
    }
    char untouched = '#';
    AddressRules::ComposeTitle(&untouched, 0, "udp://x/", current);
    EXPECT_EQ(untouched, '#');
}

} // namespace
