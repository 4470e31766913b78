// 100,000 generated addresses through IsOurFile, Play and GetFileInfo of the real in_ravel.dll
// under Wine. Each address ends right at a PAGE_NOACCESS page and the title buffer ends right
// at another, so reading past an address or writing past the 2048-byte title faults at once.
// The title must be exactly "Lumacast - " and the file (or the current address) cut to 2047
// characters; Play answers -1 throughout, since nothing is ever sent.
#include "support.h"

#include "AddressOptions.h"
#include "AddressRules.h"
#include "AddressShapes.h"
#include "FaultReport.h"
#include "GuardedPages.h"
#include "IReceptionOptions.h"
#include "PluginModule.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char titlePrefix[] = "Lumacast - ";
const std::size_t titleSize = 2048;
// Ports of ours on which a parsed address may build a graph.
const int firstOurPort = 28400, lastOurPort = 28499;
// Play waits about 2 s for a stream once it has built the source; one that did not get that
// far answers long before this.
const DWORD detectionWaitMs = 1500;
const unsigned seedBase = 0x4c756d61;

std::string Shown(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char escaped[8];
        if (c == '\n')
            snprintf(escaped, sizeof escaped, "\\n");
        else if (c == '\\')
            snprintf(escaped, sizeof escaped, "\\\\");
        else if (c < 32 || c > 126)
            snprintf(escaped, sizeof escaped, "\\x%02x", c);
        else
            snprintf(escaped, sizeof escaped, "%c", c);
        out += escaped;
    }
    return "\"" + out + (s.size() > 60 ? "...\"" : "\"") + " (" + std::to_string(s.size()) +
           " characters)";
}

bool BeginsWithScheme(const std::string& s) {
    return s.compare(0, 6, "udp://") == 0;
}

// Whether Play gets as far as building a graph, by the module's own rules.
bool ReachesTheGraph(const std::string& s) {
    char server[AddressRules::serverSize];
    return BeginsWithScheme(s) && s.size() <= AddressRules::maxAddressLength &&
           AddressRules::ParseServer(s.c_str(), server);
}

// The source filter opens a reception only for a server of four decimal parts other than
// 255.255.255.255; for other server text its SetServer fails and Play answers at once.
bool OpensAReception(const std::string& s) {
    char server[AddressRules::serverSize];
    std::uint32_t address = 0;
    return ReachesTheGraph(s) && AddressRules::ParseServer(s.c_str(), server) &&
           AddressOptions::ParseDottedQuad(server, std::strlen(server), &address) &&
           address != 0xffffffffu;
}

// The current address Play keeps: the address, closed by a '/' when it has neither one after
// the scheme nor options.
std::string KeptAddress(const std::string& address) {
    const std::string rest = address.substr(std::min<std::size_t>(6, address.size()));
    const bool whole = !address.empty() && address.back() == '/';
    return whole || rest.find_first_of("/?") != std::string::npos ? address : address + "/";
}

// Collects what went wrong over many cases and shows the first few.
class Findings {
public:
    void Add(const std::string& what) {
        if (++count <= 5)
            examples += "  " + what + "\n";
    }
    int Count() const { return count; }
    const std::string& Examples() const { return examples; }

private:
    int count = 0;
    std::string examples;
};

class AddressGuard : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        plugin = new PluginModule;
        if (plugin->Get())
            host = new RecordingHost(plugin->Get());
        addressPages = new GuardedPages((maxGeneratedLength + 1 + 4095) / 4096);
        titlePages = new GuardedPages(1);
        FaultReport::Watch("address", addressPages->GuardBegin(), addressPages->GuardEnd());
        FaultReport::Watch("title buffer", titlePages->GuardBegin(), titlePages->GuardEnd());
    }
    static void TearDownTestSuite() {
        delete host;
        delete plugin;
        delete addressPages;
        delete titlePages;
        host = nullptr;
        plugin = nullptr;
    }

    // Calls GetFileInfo with the title buffer at the end of its page and checks what it wrote.
    static void CheckTitle(const char* file, const std::string& shownText, const std::string& label,
                           Findings& findings) {
        char* page = titlePages->End() - titlePages->UsableSize();
        std::memset(page, '#', titlePages->UsableSize());
        char* title = titlePages->End() - titleSize;
        int length = -1;
        plugin->Get()->GetFileInfo(file, title, &length);
        const std::string expected = (titlePrefix + shownText).substr(0, titleSize - 1);
        if (length != 0)
            findings.Add(label + ": length " + std::to_string(length) + ", not 0");
        const void* end = std::memchr(title, '\0', titleSize);
        if (!end) {
            findings.Add(label + ": the title has no terminator within 2048 bytes");
            return;
        }
        std::string got(title);
        if (got != expected)
            findings.Add(label + ": title " + Shown(got) + ", expected " + Shown(expected));
        for (char* p = page; p < title; ++p) {
            if (*p != '#') {
                findings.Add(label + ": written " + std::to_string(title - p) +
                             " bytes before the title buffer");
                break;
            }
        }
    }

    static PluginModule* plugin;
    static RecordingHost* host;
    static GuardedPages* addressPages;
    static GuardedPages* titlePages;
    // The current address as Play should have kept it: the last "udp://" address that fits,
    // with a '/' appended unless it ends in one.
    static std::string current;
};

PluginModule* AddressGuard::plugin = nullptr;
RecordingHost* AddressGuard::host = nullptr;
GuardedPages* AddressGuard::addressPages = nullptr;
GuardedPages* AddressGuard::titlePages = nullptr;
std::string AddressGuard::current;

// The guards themselves: without them the test below would pass over any overrun.
TEST(GuardedPages, TheByteAfterThePlacedTextIsNoAccess) {
    GuardedPages pages(2);
    ASSERT_TRUE(pages.Valid());
    MEMORY_BASIC_INFORMATION info = {};
    ASSERT_NE(VirtualQuery(pages.End(), &info, sizeof info), 0u);
    EXPECT_EQ(info.Protect, DWORD(PAGE_NOACCESS));
    EXPECT_TRUE(IsBadReadPtr(pages.End(), 1));
    EXPECT_TRUE(IsBadWritePtr(pages.End(), 1));
    EXPECT_FALSE(IsBadWritePtr(pages.End() - pages.UsableSize(), pages.UsableSize()));
    const char* text = pages.PlaceAtEnd("udp://x/");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "udp://x/");
    EXPECT_EQ(text + 9, pages.End());
    EXPECT_EQ(pages.PlaceAtEnd(std::string(pages.UsableSize(), 'a')), nullptr);
}

TEST_P(AddressGuard, EntriesStayInsideTheirBuffers) {
    ASSERT_NE(plugin->Get(), nullptr) << "in_ravel.dll or its export is missing";
    ASSERT_TRUE(addressPages->Valid() && titlePages->Valid());
    In_Module* module = plugin->Get();
    const AddressShape& shape = AddressShapes()[size_t(GetParam())];
    const unsigned seed = seedBase + unsigned(GetParam());
    std::mt19937 random(seed);
    const char* empty = addressPages->PlaceAtEnd("");

    Findings findings;
    int ours = 0, played = 0, builds = 0, notPlayed = 0;
    auto refusal = reinterpret_cast<PlayRefusalEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin->Library(), PlayRefusalExport)));
    ASSERT_NE(nullptr, refusal);
    // The last address whose Play failed, and why.
    std::string refusedFile, refused;
    FaultContext context;
    context.shape = shape.name;
    for (int i = 0; i < shape.count; ++i) {
        const std::string address = shape.make(random, i);
        const std::string label = "case " + std::to_string(i) + " " + Shown(address);
        const char* file = addressPages->PlaceAtEnd(address);
        if (!file) {
            findings.Add(label + ": longer than the generator's bound");
            continue;
        }
        context.index = i;
        context.length = address.size();
        FaultReport::Scope scope(context);

        context.entry = "IsOurFile";
        const int expectedOurs = BeginsWithScheme(address) ? 1 : 0;
        const int answer = module->IsOurFile(file);
        if (answer != expectedOurs)
            findings.Add(label + ": IsOurFile " + std::to_string(answer));
        ours += expectedOurs;

        context.entry = "GetFileInfo";
        // The entry whose Play failed last tells why in its title.
        const std::string shown = address.empty()          ? current
                                  : address == refusedFile ? address + " - not played: " + refused
                                                           : address;
        CheckTitle(file, shown, label + " GetFileInfo", findings);

        // A parsed address builds a graph only on a port of ours, where nothing is sent.
        const bool reaches = ReachesTheGraph(address);
        const int port = AddressRules::ParsePort(address.c_str());
        if (reaches && (port < firstOurPort || port > lastOurPort)) {
            ++notPlayed;
        } else {
            context.entry = "Play";
            DWORD start = GetTickCount();
            const int result = module->Play(file);
            DWORD took = GetTickCount() - start;
            ++played;
            if (result != -1)
                findings.Add(label + ": Play answered " + std::to_string(result));
            if (expectedOurs) {
                char told[512] = "";
                const int length = refusal(told, sizeof told);
                if (length <= 0 || size_t(length) != std::strlen(told))
                    findings.Add(label + ": the failed Play's reason is " + Shown(told));
                // The plug-in keeps the address of an entry it can name.
                refusedFile =
                    address.size() < AddressRules::currentAddressSize ? address : std::string();
                refused = told;
            }
            if (reaches) {
                ++builds;
                const bool opens = OpensAReception(address);
                if (opens && took < detectionWaitMs)
                    findings.Add(label + ": Play answered after " + std::to_string(took) +
                                 " ms, without waiting for a stream");
                if (!opens && took >= detectionWaitMs)
                    findings.Add(label + ": Play took " + std::to_string(took) +
                                 " ms for a server that is no address");
            } else if (took >= detectionWaitMs) {
                findings.Add(label + ": Play took " + std::to_string(took) +
                             " ms for an address refused before the graph");
            }
            if (expectedOurs && address.size() <= AddressRules::maxAddressLength)
                current = KeptAddress(address);
        }

        context.entry = "GetFileInfo(null)";
        CheckTitle(nullptr, current, label + " GetFileInfo(null)", findings);
        context.entry = "GetFileInfo(\"\")";
        CheckTitle(empty, current, label + " GetFileInfo(\"\")", findings);
    }
    printf("%s (seed %u): %d cases, %d udp://, %d played, %d graphs built, %d parsed onto a "
           "port not ours and not played\n",
           shape.name, seed, shape.count, ours, played, builds, notPlayed);
    EXPECT_EQ(findings.Count(), 0) << findings.Examples();
    EXPECT_EQ(host->Count(HostFn::Open), 0) << "an output was opened: some stream was heard";
    EXPECT_GE(played, shape.count / 2) << "most addresses must go through Play";
}

std::string ShapeName(const ::testing::TestParamInfo<int>& info) {
    std::string name;
    for (const char* p = AddressShapes()[size_t(info.param)].name; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return std::to_string(info.param) + "_" + name.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Shapes, AddressGuard,
                         ::testing::Range(0, static_cast<int>(AddressShapes().size())), ShapeName);

TEST(AddressShapes, OneHundredThousandCasesAndAFewGraphs) {
    int total = 0;
    for (const AddressShape& shape : AddressShapes())
        total += shape.count;
    EXPECT_EQ(total, 100000);
    const AddressShape& graphs = AddressShapes().back();
    EXPECT_GE(graphs.count, 10);
    EXPECT_LE(graphs.count, 40) << "each graph built waits about 2 s";
    std::mt19937 random(seedBase);
    for (int i = 0; i < graphs.count; ++i) {
        const std::string address = graphs.make(random, i);
        const int port = AddressRules::ParsePort(address.c_str());
        EXPECT_TRUE(ReachesTheGraph(address)) << Shown(address);
        EXPECT_TRUE(port >= firstOurPort && port <= lastOurPort) << Shown(address);
    }
}

} // namespace
