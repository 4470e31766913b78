#include "AddressShapes.h"

#include "AddressRules.h"

namespace {

using Random = std::mt19937;

// Anything a host could pass as server text, separators excepted: blanks, punctuation, bytes
// above 127.
const char serverChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                           ".-_ \t%@[]?#&=~\\\r"
                           "\x80"
                           "\xa0"
                           "\xe9"
                           "\xff";
const char separators[] = "/:\n";
const char portExtras[] = " \t+-xX.:";

int Below(Random& r, int n) {
    return int(r() % unsigned(n));
}

bool Chance(Random& r, int percent) {
    return Below(r, 100) < percent;
}

template <std::size_t N> char Pick(Random& r, const char (&set)[N]) {
    return set[Below(r, int(N - 1))];
}

std::string Filler(Random& r, std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i)
        s += Pick(r, serverChars);
    return s;
}

// Mostly long texts, with enough short and middling ones that the bounds at 259 to 266
// characters are crossed often.
std::size_t RandomLength(Random& r, std::size_t max) {
    const int choice = Below(r, 20);
    if (choice < 3)
        return std::size_t(Below(r, 21));
    if (choice < 6)
        return std::size_t(Below(r, 301));
    return std::size_t(Below(r, int(max) + 1));
}

std::string PortText(Random& r) {
    std::string s;
    for (int n = Below(r, 41); n > 0; --n)
        s += Chance(r, 75) ? char('0' + Below(r, 10)) : Pick(r, portExtras);
    return s;
}

std::string Ending(Random& r) {
    static const char* const endings[] = {"/", "\n", "", "/tail", ":", "/\n", "\n/"};
    return endings[Below(r, int(sizeof endings / sizeof endings[0]))];
}

std::string Capped(std::string s) {
    if (s.size() > maxGeneratedLength)
        s.resize(maxGeneratedLength);
    return s;
}

std::string RandomServer(Random& r, int) {
    static const int separatorPerMille[] = {0, 2, 10, 50, 200};
    const int perMille = separatorPerMille[Below(r, 5)];
    std::string s = "udp://";
    for (std::size_t n = RandomLength(r, 4000); n > 0; --n)
        s += Below(r, 1000) < perMille ? Pick(r, separators) : Pick(r, serverChars);
    if (Chance(r, 60))
        s += ":" + PortText(r) + Ending(r);
    else if (Chance(r, 50))
        s += Pick(r, separators);
    return Capped(s);
}

// Short enough to be kept as the current address and scanned for the server, but refused
// there: a line feed before the first separator, no separator at all, or an empty server.
// Whatever follows the cause is random, separators and port texts included.
std::string ShortRefused(Random& r, int) {
    std::string s = "udp://";
    switch (Below(r, 3)) {
    case 0:
        s += Filler(r, std::size_t(Below(r, 200))) + "\n";
        break;
    case 1:
        return s + Filler(r, std::size_t(Below(r, 257)));
    default:
        s += Pick(r, separators);
        break;
    }
    const std::size_t room = AddressRules::maxAddressLength - s.size();
    for (std::size_t n = std::size_t(Below(r, int(room) + 1)); n > 0; --n)
        s += Chance(r, 5) ? Pick(r, separators) : Pick(r, serverChars);
    if (Chance(r, 50))
        s += ":" + PortText(r) + Ending(r);
    return s;
}

std::string UpperCaseScheme(Random& r, int) {
    std::string scheme = "udp://";
    while (scheme == "udp://") {
        for (int i = 0; i < 3; ++i)
            scheme[size_t(i)] = Chance(r, 50) ? char(scheme[size_t(i)] & ~0x20) : "udp"[i];
    }
    if (Chance(r, 50))
        return scheme + "234.1.1.2:28400/";
    return Capped(scheme + Filler(r, RandomLength(r, 4000)) + ":" + PortText(r) + Ending(r));
}

std::string NoScheme(Random& r, int) {
    static const char* const prefixes[] = {"",
                                           "u",
                                           "ud",
                                           "udp",
                                           "udp:",
                                           "udp:/",
                                           "udp:\\\\",
                                           "udp//",
                                           " udp://",
                                           "\tudp://",
                                           "\nudp://",
                                           "udp:/ /",
                                           "tcp://",
                                           "http://",
                                           "rtp://",
                                           "udp\\://",
                                           "//",
                                           "udq://",
                                           "file:///C:/Music/a.mp3",
                                           "C:\\Music\\a.mp3",
                                           "a.mp3",
                                           "a.mp2",
                                           "a.mpg",
                                           "234.1.1.2:28400/"};
    std::string s = prefixes[Below(r, int(sizeof prefixes / sizeof prefixes[0]))];
    if (Chance(r, 70))
        s += Filler(r, RandomLength(r, 4000));
    if (s.compare(0, 6, "udp://") == 0)
        s[0] = 'v';
    return Capped(s);
}

// Exact total lengths around the current address's buffer, the title's bound and the 4 KB
// end, in forms that fail before a graph is built but are kept as the current address
// when they fit.
std::string ExactLength(Random& r, int index) {
    static const int lengths[] = {0,    1,    5,    6,    7,    8,    258,  259,  260,
                                  261,  262,  263,  264,  265,  266,  267,  2035, 2036,
                                  2037, 2038, 2047, 2048, 2049, 4000, 4094, 4095, 4096};
    const int count = int(sizeof lengths / sizeof lengths[0]);
    const std::size_t n = std::size_t(lengths[index % count]);
    const int form = (index / count) % 6;
    std::string s;
    switch (form) {
    case 0: // no separator after the server
        s = "udp://";
        break;
    case 1: // a line feed inside the server text
        s = "udp://h\n";
        break;
    case 2: // an empty server
        s = "udp://:";
        break;
    case 3:
        s = "udp:///";
        break;
    case 4:
        s = "UDP://h/";
        break;
    default:
        s = "234.1.1.2:";
        break;
    }
    s = s.substr(0, n);
    while (s.size() < n)
        s += Pick(r, serverChars);
    // About half of those that fail on their server end in '/', which the current address
    // then takes without a second one.
    if (n > 8 && form >= 1 && form <= 3 && Chance(r, 50))
        s.back() = '/';
    return s;
}

// Addresses that parse onto a port of ours where nothing is sent: Play builds the graph and
// waits for a stream in vain. Each costs the detection time, so there are few.
std::string OurPort(Random& r, int index) {
    // Groups that no other test of the suite joins, so their memberships mislead nobody.
    static const char* const servers[] = {"127.0.0.1", "234.88.0.1", "0.0.0.0",    "239.255.88.1",
                                          "224.0.0.1", "localhost",  "234.1.1.2 ", "h\x80\xff",
                                          "1.2.3",     "x"};
    struct PortForm {
        const char* before;
        const char* after;
    };
    static const PortForm forms[] = {
        {"", "/"}, {"", ""}, {"", "\n"}, {"", "?"}, {"", "?latency=300"}, {"", "/extra:1/"}};
    std::string server = index % 11 == 10 ? Filler(r, 230) : servers[index % 10];
    const PortForm& form = forms[index % 6];
    return "udp://" + server + ":" + form.before + std::to_string(28400 + index) + form.after;
}

} // namespace

const std::vector<AddressShape>& AddressShapes() {
    static const std::vector<AddressShape> shapes = {
        {"udp:// + random server text, separators and port", 45000, RandomServer},
        {"short udp:// text refused at its server", 15000, ShortRefused},
        {"upper-case scheme", 10000, UpperCaseScheme},
        {"no scheme", 15000, NoScheme},
        {"exact lengths", 14980, ExactLength},
        {"parses onto a port of ours", 20, OurPort},
    };
    return shapes;
}
