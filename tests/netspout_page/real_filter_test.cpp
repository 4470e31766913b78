// The page on the real source filter of the registered module: what a graph editor's user
// sees and what Apply does to the filter's reception.
#include "support.h"

#include "IDatagramSource.h"
#include "IReceptionOptions.h"
#include "PageControls.h"
#include "PageHost.h"

#include <strmif.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class RealFilterPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DatagramSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, filter.PutVoid()));
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_IDatagramSource, source.PutVoid()));

        // The page the filter itself names.
        ComPtr<ISpecifyPropertyPages> pages;
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()));
        CAUUID ids = {};
        ASSERT_EQ(S_OK, pages->GetPages(&ids));
        ASSERT_EQ(2u, ids.cElems); // the first page, then the Network page
        CLSID pageId = ids.pElems[0];
        CoTaskMemFree(ids.pElems);
        IPropertyPage* page = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(pageId, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                         reinterpret_cast<void**>(&page)));
        host.Adopt(page);
        ASSERT_EQ(S_OK, host.Connect(filter.Get()));
        ASSERT_EQ(S_OK, host.Activate());
        ASSERT_NE(nullptr, host.Window());
    }

    void TearDown() override {
        if (filter)
            filter->Stop();
    }

    ComPtr<IBaseFilter> filter;
    ComPtr<IDatagramSource> source;
    PageHost host;
};

// Active, the page shows the filter's defaults, and is clean.
TEST_F(RealFilterPageTest, ShowsTheDefaultsOfANewFilter) {
    EXPECT_EQ("234.1.1.2", host.Text(control::Address));
    EXPECT_EQ("10201", host.Text(control::Port));
    EXPECT_EQ("0", host.Text(control::Dropped));
    EXPECT_EQ("0", host.Text(control::Buffered));
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
}

// A server the filter refuses (a source without a multicast group) fails the Apply and keeps
// the filter's server as it was.
TEST_F(RealFilterPageTest, ApplyReportsAServerTheFilterRefuses) {
    host.SetText(control::Address, "192.0.2.7@10.1.1.1");
    host.SetText(control::Port, "23011");
    EXPECT_TRUE(FAILED(host.Page()->Apply()));
    EXPECT_EQ(S_OK, host.Page()->IsPageDirty());
    char address[260] = {};
    int configured = 0;
    ASSERT_EQ(S_OK, source->GetServer(address, &configured));
    EXPECT_STREQ("234.1.1.2", address);
    EXPECT_EQ(10201, configured);
}

TEST_F(RealFilterPageTest, ApplyReopensTheReceptionAndRefreshShowsTheQueue) {
    const int port = 23010;
    ASSERT_EQ(S_OK, host.Page()->Show(SW_SHOW));
    host.SetText(control::Address, "127.0.0.1");
    host.SetText(control::Port, std::to_string(port));
    ASSERT_EQ(S_OK, host.Page()->Apply());

    char address[260] = {};
    int configured = 0;
    ASSERT_EQ(S_OK, source->GetServer(address, &configured));
    EXPECT_STREQ("127.0.0.1", address);
    EXPECT_EQ(port, configured);

    // The reception the page opened takes the stream from that server.
    auto datagrams = test::Split(test::ReadFileBytes(test::FixturePath("s44_128.mp3")));
    ASSERT_GE(datagrams.size(), 40u);
    test::UdpSender sender;
    ASSERT_TRUE(sender.Send("127.0.0.1", port, datagrams[0]));
    ASSERT_TRUE(test::WaitFor([&] { return source->IsStreamDetected(); }, 3000));

    // Paused with its pin unconnected, the filter queues what comes and delivers nothing.
    ASSERT_TRUE(SUCCEEDED(filter->Pause()));
    for (size_t i = 1; i < 21; ++i)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, datagrams[i]));
    ASSERT_TRUE(test::WaitFor([&] { return source->GetBufferedCount() >= 20; }, 3000))
        << source->GetBufferedCount();
    // The last datagrams may still be on their way: the counts are read once they hold still.
    int settled = -1;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const int now = source->GetBufferedCount();
            const bool still = now == settled;
            settled = now;
            Sleep(50);
            return still;
        },
        3000));

    EXPECT_EQ("0", host.Text(control::Buffered));
    host.ClickRefresh();
    EXPECT_EQ(std::to_string(source->GetBufferedCount()), host.Text(control::Buffered));
    EXPECT_EQ(std::to_string(source->GetDroppedCount()), host.Text(control::Dropped));
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
}

// Why the filter plays nothing, as its refusal says: datagrams that are no MPEG audio, and a
// port that another program holds. Refresh reads it with the counters.
TEST_F(RealFilterPageTest, RefreshShowsWhyNothingPlays) {
    ComPtr<IReceptionOptions> options;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IReceptionOptions, options.PutVoid()));
    auto refusal = [&] {
        char text[ReceptionRefusalSize] = "";
        options->GetRefusal(text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ("", host.Text(control::Refusal));

    const int port = 23012;
    ASSERT_EQ(S_OK, source->SetServer("127.0.0.1", port));
    test::UdpSender sender;
    const std::vector<uint8_t> noise(700, 0x5A);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, noise));
    ASSERT_TRUE(test::WaitFor([&] { return refusal().find("received 3 ") == 0; }, 3000))
        << refusal();
    EXPECT_EQ(0u, refusal().find("received 3 datagrams from 127.0.0.1:")) << refusal();
    host.ClickRefresh();
    EXPECT_EQ("Not played: " + refusal() + ".", host.Text(control::Refusal));
    EXPECT_NE(std::string::npos, host.Text(control::Refusal).find(", not MPEG audio."));

    // Another socket holds a unicast port: the open fails, and says so.
    const int taken = 23013;
    SOCKET holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(taken));
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at));
    EXPECT_TRUE(FAILED(source->SetServer("127.0.0.1", taken)));
    closesocket(holder);
    host.ClickRefresh();
    EXPECT_EQ("Not played: port 23013 is in use by another program.", host.Text(control::Refusal));
}

} // namespace
