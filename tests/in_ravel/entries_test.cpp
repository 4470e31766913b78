// The module as the player sees it before anything plays: the table, the address checks of
// IsOurFile and Play, the current address and title, the entries that do nothing until a
// stream plays, the output pass-through and the three message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MessageBoxCloser.h"
#include "PluginModule.h"
#include "RecordingHost.h"

namespace {

class Entries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin.Get(), nullptr) << "in_ravel.dll or its export"; }

    std::string Title(const char* file) {
        std::vector<char> title(4096, '#');
        int length = 123;
        plugin->GetFileInfo(file, title.data(), &length);
        EXPECT_EQ(length, 0);
        return title.data();
    }

    PluginModule plugin;
    RecordingHost host{plugin.Get()};
};

// Before a host has filled anything: no other load of the module is alive here.
TEST(ModuleTable, OffersTheModuleAndLeavesTheHostsFieldsEmpty) {
    PluginModule fresh;
    ASSERT_NE(fresh.Get(), nullptr) << "in_ravel.dll or its export";
    using GetModule = In_Module* (*)();
    auto get = reinterpret_cast<GetModule>(
        reinterpret_cast<void*>(GetProcAddress(fresh.Library(), "winampGetInModule2")));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(), fresh.Get()) << "the same table on every call";

    In_Module* m = fresh.Get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->version, 0x100);
    EXPECT_STREQ(m->description, "Korvane Lumaplay v1.1");
    const char extensions[] = "mp3\0Layer 3 MPEG\0mp2\0Layer 2 MPEG\0mpg\0Layer 1 MPEG\0"
                              "sdp\0Session description (SDP)\0";
    EXPECT_EQ(std::memcmp(m->FileExtensions, extensions, sizeof extensions), 0);
    EXPECT_EQ(m->is_seekable, 0);
    EXPECT_EQ(m->UsesOutputPlug, 1);
    for (auto* entry :
         {reinterpret_cast<void*>(m->Config), reinterpret_cast<void*>(m->About),
          reinterpret_cast<void*>(m->Init), reinterpret_cast<void*>(m->Quit),
          reinterpret_cast<void*>(m->GetFileInfo), reinterpret_cast<void*>(m->InfoBox),
          reinterpret_cast<void*>(m->IsOurFile), reinterpret_cast<void*>(m->Play),
          reinterpret_cast<void*>(m->Pause), reinterpret_cast<void*>(m->UnPause),
          reinterpret_cast<void*>(m->IsPaused), reinterpret_cast<void*>(m->Stop),
          reinterpret_cast<void*>(m->GetLength), reinterpret_cast<void*>(m->GetOutputTime),
          reinterpret_cast<void*>(m->SetOutputTime), reinterpret_cast<void*>(m->SetVolume),
          reinterpret_cast<void*>(m->SetPan), reinterpret_cast<void*>(m->EQSet)})
        EXPECT_NE(entry, nullptr);
    EXPECT_EQ(m->hMainWindow, nullptr);
    EXPECT_EQ(m->hDllInstance, nullptr);
    for (auto* field :
         {reinterpret_cast<void*>(m->SAVSAInit), reinterpret_cast<void*>(m->SAVSADeInit),
          reinterpret_cast<void*>(m->SAAddPCMData), reinterpret_cast<void*>(m->SAGetMode),
          reinterpret_cast<void*>(m->SAAdd), reinterpret_cast<void*>(m->VSAAddPCMData),
          reinterpret_cast<void*>(m->VSAGetMode), reinterpret_cast<void*>(m->VSAAdd),
          reinterpret_cast<void*>(m->VSASetInfo), reinterpret_cast<void*>(m->dsp_isactive),
          reinterpret_cast<void*>(m->dsp_dosamples), reinterpret_cast<void*>(m->SetInfo),
          reinterpret_cast<void*>(m->outMod)})
        EXPECT_EQ(field, nullptr);
}

TEST_F(Entries, IsOurFileTakesLowerCaseUdpAddressesAndStreamsFoundByName) {
    struct Case {
        const char* file;
        int ours;
    };
    const Case cases[] = {
        {"udp://234.1.1.2:10201/", 1},
        {"udp://", 1},
        {"udp://host", 1},
        {"UDP://host:1/", 0},
        {"Udp://h/", 0},
        {"udp:/", 0},
        {"http://host/", 0},
        {" udp://h/", 0},
        {"C:\\music\\song.mp3", 0},
        {"song.mp2", 0},
        {"clip.mpg", 0},
        {"C:\\streams\\radio.sdp", 1},
        {"radio.SDP", 1},
        {"radio.sdp.mp3", 0},
        {"radio_sdp", 0},
        {"C:\\streams\\radio.sdp?program=2", 1},
        {"radio.mp3?program=2", 0},
        {"sap://Radio%20One", 1},
        {"sap://Radio%20One?program=2", 1},
        {"SAP://Radio", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(plugin->IsOurFile(c.file), c.ours);
    }
}

// Plays refused before a graph is built, in one sequence: each answers -1 at once, calls
// nothing of the host, and leaves the current address as the step says.
TEST_F(Entries, PlayRefusesAddressesItCannotSplit) {
    // 262 characters, the longest address kept; its server has no separator.
    const std::string longest = "udp://" + std::string(256, 's');
    const std::string tooLong = "udp://h:1/" + std::string(253, 'x'); // 263 characters
    struct Step {
        std::string file;
        std::string current; // the current address after the Play
    };
    const Step steps[] = {
        {"UDP://host:1/", ""}, // not ours: nothing changes
        {"udp://:4000/", "udp://:4000/"},
        {"udp://", "udp://"},
        {"udp://host", "udp://host/"},
        {"udp://ho\nst/", "udp://ho\nst/"},
        {longest, longest + "/"},
        {tooLong, longest + "/"}, // too long to keep: refused before the copy
        {"C:\\music\\song.mp3", longest + "/"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file);
        DWORD start = GetTickCount();
        EXPECT_EQ(plugin->Play(s.file.c_str()), -1);
        EXPECT_LT(GetTickCount() - start, 1000u) << "refused without waiting for a stream";
        EXPECT_EQ(Title(nullptr), "Lumacast - " + s.current);
        EXPECT_EQ(plugin->IsPaused(), 2);
    }
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(plugin->Play(nullptr), -1);
    EXPECT_EQ(plugin->IsPaused(), 2);
}

TEST_F(Entries, GetFileInfoNamesTheFileOrTheCurrentAddress) {
    EXPECT_EQ(Title(nullptr), "Lumacast - ");
    EXPECT_EQ(Title(""), "Lumacast - ");
    EXPECT_EQ(Title("udp://10.0.0.1:5/"), "Lumacast - udp://10.0.0.1:5/");
    // An IPv6 host in its canonical text, as the statuses print it.
    EXPECT_EQ(Title("udp://[FF15:0::1]:5004/"), "Lumacast - udp://[ff15::1]:5004/");
    plugin->Play("udp://:1/"); // refused, but the current address takes it
    EXPECT_EQ(Title(nullptr), "Lumacast - udp://:1/");
    EXPECT_EQ(Title(""), "Lumacast - udp://:1/");

    // The player's title buffer holds 2048 bytes.
    const std::string longFile(5000, 'f');
    std::vector<char> title(4096, '#');
    plugin->GetFileInfo(longFile.c_str(), title.data(), nullptr);
    EXPECT_EQ(std::strlen(title.data()), 2047u);
    EXPECT_EQ(std::string(title.data(), 11), "Lumacast - ");
    for (size_t i = 2048; i < title.size(); ++i)
        ASSERT_EQ(title[i], '#') << "written past the title buffer at " << i;
}

TEST_F(Entries, NothingPlaysRightAfterLoading) {
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(plugin->GetLength(), 345656);
    plugin->Init();
    plugin->Pause();
    EXPECT_EQ(plugin->IsPaused(), 2);
    plugin->UnPause();
    EXPECT_EQ(plugin->IsPaused(), 2);
    plugin->Stop();
    plugin->Quit();
    plugin->SetOutputTime(5000);
    char bands[10] = {};
    plugin->EQSet(1, bands, 0);
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(plugin->GetLength(), 345656);
    EXPECT_TRUE(host.Calls().empty()) << HostFnName(host.Calls().front().fn);
}

TEST_F(Entries, OutputTimeVolumeAndPanGoStraightToTheOutput) {
    host.SetOutputTime(98765);
    EXPECT_EQ(plugin->GetOutputTime(), 98765);
    plugin->SetVolume(77);
    plugin->SetPan(-30);
    std::vector<HostCall> calls = host.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].fn, HostFn::GetOutputTime);
    EXPECT_EQ(calls[1].fn, HostFn::SetVolume);
    EXPECT_EQ(calls[1].args[0], 77);
    EXPECT_EQ(calls[2].fn, HostFn::SetPan);
    EXPECT_EQ(calls[2].args[0], -30);
}

// The boxes are shown by this thread, as the player's thread would, and answered from another.
class MessageBoxes : public Entries {
protected:
    void SetUp() override {
        Entries::SetUp();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "InRavelTestOwner";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, wc.lpszClassName, "player", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent, nullptr) << "no window: is the null graphics driver set?";
    }
    void TearDown() override {
        if (parent)
            DestroyWindow(parent);
    }

    HWND parent = nullptr;
};

TEST_F(MessageBoxes, ConfigAboutAndInfoBoxShowTheirTextOwnedByTheParent) {
    struct Case {
        const char* caption;
        std::string text;
        int (*show)(In_Module*, HWND);
    };
    const Case cases[] = {
        {"Lumaplay config", "To use, open 'udp://<server>:<port>/'",
         [](In_Module* m, HWND w) {
             m->Config(w);
             return 0;
         }},
        {"About", "",
         [](In_Module* m, HWND w) {
             m->About(w);
             return 0;
         }},
        {"Lumacast", "udp://234.1.1.2:10201/",
         [](In_Module* m, HWND w) { return m->InfoBox("udp://234.1.1.2:10201/", w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MessageBoxCloser closer(c.caption);
        EXPECT_EQ(c.show(plugin.Get(), parent), 0);
        closer.Finish();
        ASSERT_TRUE(closer.Found()) << "no box captioned " << c.caption;
        EXPECT_EQ(closer.Owner(), parent);
        EXPECT_TRUE(closer.OkOnly());
        if (c.caption == std::string("About")) {
            const std::string& t = closer.Text();
            EXPECT_EQ(t.rfind("Korvane\nLumaplay v1.1\n", 0), 0u) << t;
            EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 5) << "six lines: " << t;
        } else {
            EXPECT_EQ(closer.Text(), c.text);
        }
    }
    EXPECT_TRUE(host.Calls().empty());
}

} // namespace
