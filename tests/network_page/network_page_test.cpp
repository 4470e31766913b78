// The "Network" property page in a real window, connected to a fake reception (to control
// and record what passes) and to an object without the interface. It runs under in-taps, so
// the interface list holds the machine's real adapters: lo, t0 and t1.
#include "AdapterList.h"
#include "DatagramSourceFilter.h"
#include "FakeReception.h"
#include "NetworkPageResource.h"
#include "NetworkPropertyPage.h"
#include "PageHost.h"
#include "PageSiteRecorder.h"
#include "TapWire.h"
#include "TextFit.h"
#include "support.h"

#include "factory.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace control {
constexpr int Interface = 1101;
constexpr int Source = 1102;
constexpr int Watchdog = 1103;
constexpr int Program = 1108;
constexpr int Last = 1104;
constexpr int Rejoins = 1105;
constexpr int Join = 1106;
constexpr int Refresh = 1107;
constexpr int Sender = 1109;
constexpr int Foreign = 1110;
constexpr int Latency = 1120;
constexpr int Queue = 1121;
constexpr int Arrivals = 1122;
constexpr int Format = 1140;
constexpr int Channels = 1141;
} // namespace control

// A bare COM object: the page must show on it and edit nothing.
class PlainObject : public IUnknown {
public:
    virtual ~PlainObject() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // Succeeds without counting a reference: the object lives on the test's stack and its
        // counts are fixed answers.
        if (riid == IID_IUnknown) {
            *ppv = this;
            return S_OK;
        }
        *ppv = reinterpret_cast<void*>(0x1); // a careless object: the page must not keep it
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // Never reports zero, and nothing is deleted, which suits an object on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Builds a fresh page for each test, with a recorder as its site. A test then connects an object
// through Open, works the dialog by window messages and compares the control texts, the calls
// logged by reception and the notices logged by site.
class NetworkPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The page's dialog and title are this program's own resources.
        g_hInst = GetModuleHandleW(nullptr);
        // Starts as a failure so that the S_OK check below proves that CreateInstance wrote its
        // result.
        HRESULT hr = E_FAIL;
        CUnknown* object = NetworkPropertyPage::CreateInstance(nullptr, &hr);
        ASSERT_EQ(S_OK, hr);
        ASSERT_NE(nullptr, object);
        IPropertyPage* page = nullptr;
        ASSERT_EQ(S_OK, object->NonDelegatingQueryInterface(IID_IPropertyPage,
                                                            reinterpret_cast<void**>(&page)));
        host.Adopt(page);
        ASSERT_EQ(S_OK, host.Page()->SetPageSite(&site));
    }

    // Connecting comes before activating, because the controls are filled from the connected
    // object when the page is activated. It can be called again after Deactivate and
    // Connect(nullptr).
    void Open(IUnknown* object) {
        ASSERT_EQ(S_OK, host.Connect(object));
        ASSERT_EQ(S_OK, host.Activate());
        ASSERT_NE(nullptr, host.Window());
    }

    HWND List() const { return GetDlgItem(host.Window(), control::Interface); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        // An error from the list is CB_ERR, which is -1, so the loop does not run and the result
        // is empty.
        LRESULT count = SendMessageA(List(), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[512] = {};
            SendMessageA(List(), CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            entries.push_back(text);
        }
        return entries;
    }

    std::string Selected() const {
        LRESULT index = SendMessageA(List(), CB_GETCURSEL, 0, 0);
        std::vector<std::string> entries = Entries();
        // With nothing selected CB_GETCURSEL gives -1, which the first test catches before the
        // cast to an unsigned index.
        return index >= 0 && static_cast<size_t>(index) < entries.size()
                   ? entries[static_cast<size_t>(index)]
                   : "(none)";
    }

    // The index of the entry that ends with "(address)", or -1.
    int EntryOf(const std::string& address) const {
        std::vector<std::string> entries = Entries();
        const std::string tail = "(" + address + ")";
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].size() >= tail.size() &&
                entries[i].compare(entries[i].size() - tail.size(), tail.size(), tail) == 0)
                return static_cast<int>(i);
        return -1;
    }

    // Picks an entry as the user does: the list tells the page of the new choice.
    void Choose(int index) {
        SendMessageA(List(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL alone sends no notification, so the page would not learn of the choice
        // without this message.
        SendMessageA(host.Window(), WM_COMMAND, MAKEWPARAM(control::Interface, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(List()));
        PageHost::Pump();
    }

    void ClickRefresh() {
        HWND button = GetDlgItem(host.Window(), control::Refresh);
        // SendMessageA returns only after the page has handled the click, so a test can read the
        // new texts right afterwards.
        SendMessageA(host.Window(), WM_COMMAND, MAKEWPARAM(control::Refresh, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        PageHost::Pump();
    }

    // Members are destroyed in reverse order: host goes first, while the site and the reception
    // that its page may still refer to are alive. Keep host last.
    FakeReception reception;
    PageSiteRecorder site;
    PageHost host;
};

// An adapter whose link is down cannot take a join: it is not offered, and comes back when its
// link is up again.
TEST_F(NetworkPageTest, AnAdapterThatIsDownIsNotOffered) {
    taps::TapWire wire;
    ASSERT_TRUE(wire.IsReachable()) << "tapwire does not answer: run under scripts/in-taps";
    ASSERT_TRUE(wire.SetLink(taps::secondTap, false));
    struct LinkBack {
        taps::TapWire& wire;
        ~LinkBack() { wire.SetLink(taps::secondTap, true); }
    } linkBack{wire};
    Open(&reception);
    EXPECT_GT(EntryOf("192.0.2.1"), 0);
    EXPECT_EQ(EntryOf("198.51.100.1"), -1);
    // The routed choice, lo's 127.0.0.1 and ::1, t0's address.
    EXPECT_EQ(4u, Entries().size());
    ASSERT_EQ(S_OK, host.Deactivate());
    ASSERT_EQ(S_OK, host.Connect(nullptr));

    ASSERT_TRUE(wire.SetLink(taps::secondTap, true));
    Open(&reception);
    EXPECT_GT(EntryOf("198.51.100.1"), 0);
    EXPECT_EQ(5u, Entries().size());
}

TEST_F(NetworkPageTest, TitleAndSize) {
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, host.Page()->GetPageInfo(&info));
    EXPECT_STREQ(L"Network", info.pszTitle);
    EXPECT_GT(info.size.cx, 300);
    EXPECT_GT(info.size.cy, 300);
    // The frame around the page (its title, tabs and buttons, about 130 px) and the taskbar
    // still fit a 1024x768 screen at 96 DPI.
    EXPECT_LE(info.size.cx, 960);
    EXPECT_LE(info.size.cy, 560);
    CoTaskMemFree(info.pszTitle);
}

TEST_F(NetworkPageTest, ActivateShowsTheOptionsAndTheMachinesAdapters) {
    Open(&reception);
    std::vector<std::string> entries = Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(NetworkPropertyPage::RoutedChoice, entries[0]);
    // The real adapters of the namespace, by name and address.
    EXPECT_GT(EntryOf("127.0.0.1"), 0);
    EXPECT_GT(EntryOf("192.0.2.1"), 0);
    EXPECT_GT(EntryOf("198.51.100.1"), 0);
    // IPv6 addresses too (in-taps gives its devices none; lo has ::1).
    EXPECT_GT(EntryOf("::1"), 0);
    EXPECT_EQ(5u, entries.size()) << "one entry per address and the routed choice";

    EXPECT_EQ(entries[static_cast<size_t>(EntryOf("192.0.2.1"))], Selected());
    EXPECT_EQ("192.0.2.7", host.Text(control::Source));
    EXPECT_EQ("25", host.Text(control::Watchdog));
    EXPECT_EQ("4", host.Text(control::Program));
    EXPECT_EQ("12 s ago", host.Text(control::Last));
    EXPECT_EQ("3", host.Text(control::Rejoins));
    EXPECT_EQ("any source, sender checked (source-specific join refused)",
              host.Text(control::Join));
    // Filling the controls is no edit.
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    EXPECT_TRUE(site.statusChanges.empty());
    EXPECT_TRUE(reception.calls.empty());
}

// An interface no address entry shows (one the machine lacks, or one chosen by the index or
// the name of an adapter) stays chosen as it is, told with what it names.
TEST_F(NetworkPageTest, AnInterfaceNoEntryShowsStaysAndAppliesUnchanged) {
    std::string loopbackIndex, loopbackName;
    for (const AdapterAddress& adapter : ListAdapterAddresses(AF_INET))
        if (adapter.address == "127.0.0.1") {
            loopbackIndex = std::to_string(adapter.index);
            loopbackName = adapter.name;
        }
    ASSERT_FALSE(loopbackIndex.empty());
    const struct {
        std::string chosen, shown;
    } cases[] = {
        {"203.0.113.5", "203.0.113.5 (not present)"},
        {loopbackIndex, loopbackIndex + " (" + loopbackName + ")"},
        {loopbackName, loopbackName + " (" + loopbackName + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        reception.calls.clear();
        reception.interfaceAddress = c.chosen;
        reception.source = "";
        Open(&reception);
        EXPECT_EQ(c.shown, Selected());
        host.SetText(control::Watchdog, "0");
        ASSERT_EQ(S_OK, host.Page()->Apply());
        ASSERT_EQ(1u, reception.calls.size());
        EXPECT_EQ(c.chosen, reception.calls[0].interfaceAddress);
        EXPECT_EQ("", reception.calls[0].source);
        EXPECT_EQ(0, reception.calls[0].watchdogSeconds);
        ASSERT_EQ(S_OK, host.Deactivate());
        ASSERT_EQ(S_OK, host.Connect(nullptr));
    }
}

TEST_F(NetworkPageTest, ApplyHandsOverWhatWasChosen) {
    struct Case {
        const char* what;
        const char* interfaceAddress; // the entry to choose; "" the routed choice
        const char* source;
        const char* watchdog;
        const char* program;
        HRESULT filterAnswer;
        HRESULT applyResult;
        bool called;
        bool dirtyAfter;
    };
    const Case cases[] = {
        {"second interface", "198.51.100.1", "198.51.100.9", "10", "0", S_OK, S_OK, true, false},
        {"routed, any source", "", "", "0", "0", S_OK, S_OK, true, false},
        {"loopback", "127.0.0.1", "127.0.0.1", "3600", "0", S_OK, S_OK, true, false},
        {"output connected", "192.0.2.1", "", "5", "0", S_FALSE, S_OK, true, false},
        {"filter refuses", "192.0.2.1", "1.2.3", "5", "0", E_INVALIDARG, E_INVALIDARG, true, true},
        // ReceptionAddressSize characters: one more than the field holds.
        {"source too long", "192.0.2.1",
         "0000:0000:0000:0000:0000:0000:0000:0000:0000:0000:0000:0000:0000", "5", "0", S_OK,
         E_INVALIDARG, false, true},
        {"no seconds", "192.0.2.1", "", "", "0", S_OK, E_INVALIDARG, false, true},
        {"not a number", "192.0.2.1", "", "1x", "0", S_OK, E_INVALIDARG, false, true},
        {"too many digits", "192.0.2.1", "", "123456", "0", S_OK, E_INVALIDARG, false, true},
        {"a program", "192.0.2.1", "", "5", "2", S_OK, S_OK, true, false},
        {"the last program", "192.0.2.1", "", "5", "65535", S_OK, S_OK, true, false},
        {"program past the last", "192.0.2.1", "", "5", "65536", E_INVALIDARG, E_INVALIDARG, true,
         true},
        {"no program", "192.0.2.1", "", "5", "", S_OK, E_INVALIDARG, false, true},
        {"program of too many digits", "192.0.2.1", "", "5", "100000", S_OK, E_INVALIDARG, false,
         true},
    };
    Open(&reception);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int entry = c.interfaceAddress[0] ? EntryOf(c.interfaceAddress) : 0;
        ASSERT_GE(entry, 0);
        Choose(entry);
        host.SetText(control::Source, c.source);
        host.SetText(control::Watchdog, c.watchdog);
        host.SetText(control::Program, c.program);
        ASSERT_EQ(S_OK, host.Page()->IsPageDirty());
        ASSERT_FALSE(site.statusChanges.empty());
        EXPECT_EQ(DWORD(PROPPAGESTATUS_DIRTY), site.statusChanges.back());
        reception.calls.clear();
        reception.setResult = c.filterAnswer;

        EXPECT_EQ(c.applyResult, host.Page()->Apply());
        EXPECT_EQ(c.dirtyAfter ? S_OK : S_FALSE, host.Page()->IsPageDirty());
        ASSERT_EQ(c.called ? 1u : 0u, reception.calls.size());
        if (c.called) {
            EXPECT_EQ(c.interfaceAddress, reception.calls[0].interfaceAddress);
            EXPECT_EQ(c.source, reception.calls[0].source);
            EXPECT_EQ(atoi(c.watchdog), reception.calls[0].watchdogSeconds);
            EXPECT_EQ(atoi(c.program), reception.calls[0].program);
        }
    }
}

// The datagram counts: nothing for plain datagrams, the jitter only where the filter has one.
TEST_F(NetworkPageTest, TheDatagramCountsAreShownAsTheFilterCountsThem) {
    const struct {
        ReceptionCounts counts;
        const char* shown;
    } cases[] = {
        {{0, 0, 0, 0, 0, -1}, ""},
        {{1, 2, 14, 1, 0, 3140}, "2 lost, 14 reordered, 1 duplicate, 0 recovered, jitter 3.1 ms"},
        {{1, 0, 5, 0, 0, -1}, "0 lost, 5 reordered, 0 duplicate, 0 recovered"},
    };
    Open(&reception);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        reception.counts = c.counts;
        ClickRefresh();
        EXPECT_EQ(c.shown, host.Text(control::Arrivals));
    }
}

// The latency: shown as the filter has it, handed over as typed (empty: the default), and the
// queue's state beside it.
TEST_F(NetworkPageTest, TheLatencyIsShownAndAppliedWithTheQueue) {
    // These fields are set before Open because the page reads them when it is activated. The rate
    // of 128400 bit/s is shown in whole units as 128 kbit/s, and the sign of the correction is
    // kept in the drift.
    reception.latencyMs = 500;
    reception.status.markMs = 750;
    reception.status.queueLevelMs = 640;
    reception.status.averageBitRate = 128400;
    reception.status.drops = 2;
    reception.status.refills = 1;
    reception.status.correctionPpm = -480;
    Open(&reception);
    EXPECT_EQ("500", host.Text(control::Latency));
    EXPECT_EQ("640 of 750 ms, 128 kbit/s, 2 dropped, 1 refills, drift -480 ppm",
              host.Text(control::Queue));
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    const struct {
        const char* typed;
        HRESULT filterAnswer;
        HRESULT applyResult;
        bool called;
        // Compared only when called is true; in the refused cases the 0 is a filler.
        int handed;
    } cases[] = {
        {"300", S_OK, S_OK, true, 300},
        {"", S_OK, S_OK, true, 0},
        {"0", S_OK, S_OK, true, 0},
        {"6000", S_OK, S_OK, true, 6000},
        {"100", E_INVALIDARG, E_INVALIDARG, true, 100},
        {"3x", S_OK, E_INVALIDARG, false, 0},
        {"123456", S_OK, E_INVALIDARG, false, 0},
    };
    // An empty field and "0" both hand over 0, while "3x" and the six digits of "123456" are
    // refused by the page before any call. The 100 does reach the reception, whose answer then
    // becomes the result of Apply.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        host.SetText(control::Latency, c.typed);
        ASSERT_EQ(S_OK, host.Page()->IsPageDirty());
        reception.calls.clear();
        reception.setResult = c.filterAnswer;
        EXPECT_EQ(c.applyResult, host.Page()->Apply());
        ASSERT_EQ(c.called ? 1u : 0u, reception.calls.size());
        if (c.called)
            EXPECT_EQ(c.handed, reception.calls[0].latencyMs);
    }
}

// The PCM format named for a dynamic payload type: shown as the filter has it, handed over as
// typed (the filter judges it) after the other options; "" names none.
TEST_F(NetworkPageTest, TheFormatIsShownAndApplied) {
    Open(&reception);
    EXPECT_EQ("L24/48000/2", host.Text(control::Format));
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    EXPECT_TRUE(reception.formatCalls.empty());
    const struct {
        const char* typed;
        HRESULT filterAnswer;
        HRESULT applyResult;
        size_t optionCalls, formatCalls;
    } cases[] = {
        {"L16/44100/2", S_OK, S_OK, 1, 1},
        {"", S_OK, S_OK, 1, 1},
        {"pcmu/8000", S_FALSE, S_OK, 1, 1},
        // The filter refuses the options first: the format is not handed over.
        {"L24/48000/8", E_INVALIDARG, E_INVALIDARG, 1, 0},
        // ReceptionFormatSize characters: one more than the filter takes.
        {"L24/48000/2xxxxxxxxxxxxx", S_OK, E_INVALIDARG, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        host.SetText(control::Format, c.typed);
        ASSERT_EQ(S_OK, host.Page()->IsPageDirty());
        reception.calls.clear();
        reception.formatCalls.clear();
        reception.setResult = c.filterAnswer;
        EXPECT_EQ(c.applyResult, host.Page()->Apply());
        EXPECT_EQ(c.optionCalls, reception.calls.size());
        ASSERT_EQ(c.formatCalls, reception.formatCalls.size());
        if (c.formatCalls)
            EXPECT_EQ(c.typed, reception.formatCalls[0]);
    }
}

// The PCM channels that play: shown as "N,M" or "N", handed over as numbers (the filter judges
// their range), empty for the default.
TEST_F(NetworkPageTest, TheChannelsAreShownAndApplied) {
    Open(&reception);
    EXPECT_EQ("3,4", host.Text(control::Channels));
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    const struct {
        const char* typed;
        HRESULT applyResult;
        bool called;
        int first, second;
    } cases[] = {
        {"5", S_OK, true, 5, 0},           {"", S_OK, true, 0, 0},
        {"7,8", S_OK, true, 7, 8},         {"x", E_INVALIDARG, false, 0, 0},
        {"1,", E_INVALIDARG, false, 0, 0}, {"1;2", E_INVALIDARG, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        host.SetText(control::Channels, c.typed);
        ASSERT_EQ(S_OK, host.Page()->IsPageDirty());
        reception.channelCalls.clear();
        reception.setResult = S_OK;
        EXPECT_EQ(c.applyResult, host.Page()->Apply());
        ASSERT_EQ(c.called ? 1u : 0u, reception.channelCalls.size());
        if (c.called) {
            EXPECT_EQ(c.first, reception.channelCalls[0].first);
            EXPECT_EQ(c.second, reception.channelCalls[0].second);
        }
    }
    // One channel shows alone.
    reception.channels[0] = 6;
    reception.channels[1] = 0;
    ASSERT_EQ(S_OK, host.Deactivate());
    ASSERT_EQ(S_OK, host.Activate());
    EXPECT_EQ("6", host.Text(control::Channels));
}

TEST_F(NetworkPageTest, RefreshReadsTheStatusAgainAndEditsNothing) {
    Open(&reception);
    const struct {
        ReceptionStatus status;
        const char* last;
        const char* rejoins;
        const char* join;
        const char* sender;
        const char* foreign;
    } cases[] = {
        {{-1, 0, ReceptionJoinNone}, "none yet", "0", "none", "none yet", "none"},
        {{0, 0, ReceptionJoinAnySource, "192.0.2.7:5004"},
         "0 s ago",
         "0",
         "any source",
         "192.0.2.7:5004",
         "none"},
        {{47, 4, ReceptionJoinSourceSpecific, "192.0.2.7:5004", 3, "192.0.2.9:40000"},
         "47 s ago",
         "4",
         "source-specific",
         "192.0.2.7:5004",
         "3 datagrams, the last from 192.0.2.9:40000"},
        {{3, 1, ReceptionJoinSourceChecked, "255.255.255.255:65535", 2147483647,
          "255.255.255.255:65535"},
         "3 s ago",
         "1",
         "any source, sender checked (source-specific join refused)",
         "255.255.255.255:65535",
         "2147483647 datagrams, the last from 255.255.255.255:65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        reception.status = c.status;
        int reads = reception.statusReads;
        ClickRefresh();
        EXPECT_EQ(reads + 1, reception.statusReads);
        EXPECT_EQ(c.last, host.Text(control::Last));
        EXPECT_EQ(c.rejoins, host.Text(control::Rejoins));
        EXPECT_EQ(c.join, host.Text(control::Join));
        EXPECT_EQ(c.sender, host.Text(control::Sender));
        EXPECT_EQ(c.foreign, host.Text(control::Foreign));
    }
    // A transport stream's service is named beside its sender.
    reception.status = {0, 0, ReceptionJoinAnySource, "192.0.2.7:5004"};
    std::strcpy(reception.status.service, "Radio One");
    ClickRefresh();
    EXPECT_EQ("192.0.2.7:5004, \"Radio One\"", host.Text(control::Sender));
    // And what it sends, as it decodes, between them.
    const struct {
        const char* codec;
        int rate, channels;
        const char* shown;
    } codecs[] = {
        {"AAC-LC", 44100, 2, "192.0.2.7:5004, AAC-LC, 44.1 kHz, stereo, \"Radio One\""},
        {"HE-AAC v2", 48000, 2, "192.0.2.7:5004, HE-AAC v2, 48 kHz, stereo, \"Radio One\""},
        {"MPEG-2 Layer II", 24000, 1,
         "192.0.2.7:5004, MPEG-2 Layer II, 24 kHz, mono, \"Radio One\""},
        {"AAC-LC", 48000, 6, "192.0.2.7:5004, AAC-LC, 48 kHz, 6 channels, \"Radio One\""},
    };
    for (const auto& c : codecs) {
        std::strcpy(reception.status.codec, c.codec);
        reception.status.codecRate = c.rate;
        reception.status.codecChannels = c.channels;
        ClickRefresh();
        EXPECT_EQ(c.shown, host.Text(control::Sender));
    }
    // So is a PCM stream's format.
    reception.status = {0, 0, ReceptionJoinAnySource, "192.0.2.7:5004"};
    std::strcpy(reception.status.stream, "L24 48 kHz 8 ch, channels 3 and 4");
    ClickRefresh();
    EXPECT_EQ("192.0.2.7:5004, L24 48 kHz 8 ch, channels 3 and 4", host.Text(control::Sender));
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    EXPECT_TRUE(site.statusChanges.empty());
    EXPECT_TRUE(reception.calls.empty());
}

TEST_F(NetworkPageTest, WithoutTheInterfaceThePageShowsDefaultsAndAppliesNothing) {
    // Its QueryInterface leaves a bogus pointer behind on failure, so the page must go by the
    // result and not by the pointer. A page that used the pointer would crash here.
    PlainObject object;
    Open(&object);
    EXPECT_EQ(NetworkPropertyPage::RoutedChoice, Selected());
    EXPECT_EQ("", host.Text(control::Source));
    // The page's own default, not the 25 of FakeReception, which is not connected here.
    EXPECT_EQ("10", host.Text(control::Watchdog));
    EXPECT_EQ("none yet", host.Text(control::Last));
    EXPECT_EQ("none", host.Text(control::Join));
    // Even with an edit pending, Apply succeeds with nobody to hand it to, and Refresh leaves the
    // status texts as they were.
    host.SetText(control::Watchdog, "4");
    EXPECT_EQ(S_OK, host.Page()->Apply());
    ClickRefresh();
    EXPECT_EQ("none yet", host.Text(control::Last));
}

TEST_F(NetworkPageTest, TheFilterIsReleasedOnDisconnect) {
    Open(&reception);
    // The open page holds exactly one reference. Connect(nullptr) has to give it back, or the
    // filter would be kept alive by a page that no longer uses it.
    EXPECT_EQ(1, reception.OtherReferences());
    ASSERT_EQ(S_OK, host.Deactivate());
    ASSERT_EQ(S_OK, host.Connect(nullptr));
    EXPECT_EQ(0, reception.OtherReferences());
}

// The real source filter, made in this process, and its IDatagramSource.
void MakeRealFilter(ComPtr<IUnknown>& filter, ComPtr<IDatagramSource>& source) {
    HRESULT hr = E_FAIL;
    CUnknown* made = DatagramSourceFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_NE(nullptr, made);
    ASSERT_EQ(S_OK, made->NonDelegatingQueryInterface(IID_IUnknown, filter.PutVoid()));
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IDatagramSource, source.PutVoid()));
}

// The page on the real source filter: Apply joins on the chosen interface for the chosen
// source, the stream that comes in there from that source is taken, and Refresh shows the
// reception, with the fallback join that Wine makes for a foreign source.
TEST_F(NetworkPageTest, OnTheRealFilterApplyJoinsWhereChosenAndRefreshShowsTheReception) {
    taps::TapWire wire;
    ASSERT_TRUE(wire.IsReachable()) << "tapwire does not answer: run under scripts/in-taps";
    const std::vector<std::vector<uint8_t>> datagrams =
        test::Split(test::ReadFileBytes(test::FixturePath("s44_128.mp3")));
    ASSERT_GE(datagrams.size(), 3u);
    ComPtr<IUnknown> filter;
    ComPtr<IDatagramSource> source;
    MakeRealFilter(filter, source);
    ASSERT_TRUE(source);
    const char group[] = "234.1.5.200";
    const int port = 24999;
    ASSERT_EQ(S_OK, source->SetServer(group, port));

    Open(filter.Get());
    const int first = EntryOf(taps::firstAddress);
    ASSERT_GE(first, 1);
    Choose(first);
    host.SetText(control::Source, "192.0.2.9");
    ASSERT_EQ(S_OK, host.Page()->Apply());
    char server[DatagramSourceFilter::AddressSize] = {};
    int readPort = 0;
    ASSERT_EQ(S_OK, source->GetServer(server, &readPort));
    EXPECT_EQ(std::string("192.0.2.9@") + group, server);
    EXPECT_EQ(port, readPort);
    const std::vector<std::string> joined = taps::JoinedGroups(taps::firstTap);
    EXPECT_NE(joined.end(), std::find(joined.begin(), joined.end(), group));

    // Another sender's stream first: not taken.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.10", 5000, group, port, datagrams[i]));
    Sleep(500);
    EXPECT_FALSE(source->IsStreamDetected());
    ClickRefresh();
    EXPECT_EQ("none yet", host.Text(control::Last));
    // No stream yet: no adapter to name.
    EXPECT_EQ("any source, sender checked (source-specific join refused)",
              host.Text(control::Join));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.9", 5000, group, port, datagrams[i]));
    ASSERT_TRUE(test::WaitFor([&] { return source->IsStreamDetected(); }, 3000));
    ClickRefresh();
    EXPECT_EQ("0 s ago", host.Text(control::Last));
    EXPECT_EQ("0", host.Text(control::Rejoins));
    // The adapter the stream came on.
    EXPECT_EQ(std::string("any source, sender checked (source-specific join refused), stream on ") +
                  taps::firstAddress,
              host.Text(control::Join));
}

// The page's list of announced sessions on the real filter: a SAP announcement sent inside
// the namespace is listed with its address and codec, and a double-click on it makes it the
// filter's stream, its group and port from the description.
TEST_F(NetworkPageTest, OnTheRealFilterListsAnnouncedSessionsAndOpensOne) {
    ComPtr<IUnknown> filter;
    ComPtr<IDatagramSource> source;
    MakeRealFilter(filter, source);
    ASSERT_TRUE(source);
    Open(filter.Get());

    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Page Radio\r\n"
                            "c=IN IP4 234.1.5.201/1\r\nt=0 0\r\nm=audio 24998 RTP/AVP 14\r\n";
    std::vector<uint8_t> announcement = {0x20, 0, 0x12, 0x34, 127, 0, 0, 1};
    const char type[] = "application/sdp";
    announcement.insert(announcement.end(), type, type + sizeof type);
    announcement.insert(announcement.end(), sdp.begin(), sdp.end());
    test::UdpSender sender;
    HWND list = GetDlgItem(host.Window(), IDC_NET_SESSIONS);
    ASSERT_NE(nullptr, list);
    auto firstEntry = [&] {
        wchar_t text[512] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, 0, 0) < 512)
            SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    };
    ASSERT_TRUE(test::WaitFor(
        [&] {
            sender.Send("224.2.127.254", 9875, announcement);
            Sleep(100);
            ClickRefresh();
            return firstEntry() == L"Page Radio  -  234.1.5.201:24998  MPA";
        },
        5000))
        << std::string(firstEntry().begin(), firstEntry().end());

    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SendMessageW(host.Window(), WM_COMMAND, MAKEWPARAM(IDC_NET_SESSIONS, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    char server[DatagramSourceFilter::AddressSize] = {};
    int port = 0;
    ASSERT_EQ(S_OK, source->GetServer(server, &port));
    EXPECT_STREQ("234.1.5.201", server);
    EXPECT_EQ(24998, port);
}

// The page's longest texts fit their controls at 96 DPI and at 144 DPI: the status of a
// reception at its extremes (the longest join, addresses and ports of the most digits, counts
// of five digits, the datagram counts and a jitter of five digits, the queue at its limit with
// the widest drift), measured in each control's
// font as the control wraps it. The page at 144 DPI is its template with its font at 12 points
// at 96 DPI, which is how the dialog manager lays out 8 points at 144 DPI.
TEST_F(NetworkPageTest, TheLongestTextsFitAt96And144Dpi) {
    reception.status.secondsSinceDatagram = 99999;
    reception.status.rejoins = 99999;
    reception.status.join = ReceptionJoinSourceChecked;
    std::strcpy(reception.status.streamInterface, "255.255.255.255");
    std::strcpy(reception.status.sender, "255.255.255.255:65535");
    // A PCM stream's longest format; a codec's text ("MPEG-2.5 Layer III, 11 kHz, stereo") is
    // shorter and never beside it.
    std::strcpy(reception.status.stream, "L24 384 kHz 64 ch, channels 63 and 64");
    std::strcpy(reception.status.foreignSender, "255.255.255.255:65535");
    reception.status.foreignDatagrams = 99999;
    reception.status.queueLevelMs = 12000;
    reception.status.markMs = 6000;
    reception.status.averageBitRate = 448000;
    reception.status.drops = 99999;
    reception.status.refills = 99999;
    reception.status.correctionPpm = -99999;
    reception.counts = {1, 99999, 99999, 99999, 99999, 99999};
    Open(&reception);
    const int shown[] = {control::Last,    control::Rejoins,  control::Join, control::Sender,
                         control::Foreign, control::Arrivals, control::Queue};
    auto describe = [](const std::vector<TextOverflow>& overflows) {
        std::string text;
        for (const TextOverflow& o : overflows) {
            char line[96];
            snprintf(line, sizeof line, "control %d needs %ldx%ld px, has %ldx%ld: ", o.id,
                     o.needed.cx, o.needed.cy, o.room.cx, o.room.cy);
            text += line + std::string(o.text.begin(), o.text.end()) + "\n";
        }
        return text;
    };
    const std::vector<TextOverflow> at96 = OverflowingTexts(host.Window());
    EXPECT_TRUE(at96.empty()) << describe(at96);

    HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 800, 800, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    HWND at144 = CreateDialogAtPointSize(GetModuleHandleW(nullptr), IDD_NETWORK_PAGE, 12, parent);
    if (!at144) {
        DestroyWindow(parent);
        FAIL() << "the page's dialog template cannot be read";
    }
    for (int id : shown)
        SetDlgItemTextA(at144, id, host.Text(id).c_str());
    const std::vector<TextOverflow> overflows = OverflowingTexts(at144);
    EXPECT_TRUE(overflows.empty()) << describe(overflows);
    // The bigger font made a bigger page: the measure is of the scaled layout. (The page's
    // own window takes its frame's size, so a control's place is compared.)
    auto bottomOf = [](HWND dialog, int id) {
        RECT r = {};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r.bottom;
    };
    EXPECT_GT(bottomOf(at144, control::Queue), bottomOf(host.Window(), control::Queue) * 4 / 3);
    DestroyWindow(at144);
    DestroyWindow(parent);
}

} // namespace
