// The property page created through COM from the registered module, active in a real window,
// connected to a fake source (to control and record what passes) and to the real filter.
#include "FakeSource.h"
#include "PageControls.h"
#include "PageHost.h"
#include "PageSiteRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        IPropertyPage* page = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SourcePropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IPropertyPage, reinterpret_cast<void**>(&page)));
        host.Adopt(page);
        ASSERT_NE(nullptr, host.Parent());
        ASSERT_EQ(S_OK, host.Page()->SetPageSite(&site));
    }

    // Connects the page to object and activates it as a frame does.
    void Open(IUnknown* object) {
        ASSERT_EQ(S_OK, host.Connect(object));
        ASSERT_EQ(S_OK, host.Activate());
        ASSERT_NE(nullptr, host.Window());
    }

    void ExpectControls(const char* address, const char* port, const char* dropped,
                        const char* buffered) {
        EXPECT_EQ(address, host.Text(control::Address));
        EXPECT_EQ(port, host.Text(control::Port));
        EXPECT_EQ(dropped, host.Text(control::Dropped));
        EXPECT_EQ(buffered, host.Text(control::Buffered));
    }

    // The page applies and is clean again.
    void ApplyClean() {
        ASSERT_EQ(S_OK, host.Page()->Apply());
        ASSERT_EQ(S_FALSE, host.Page()->IsPageDirty());
    }

    FakeSource source;
    PageSiteRecorder site;
    PageHost host;
};

// Activation fills the fields from the filter; filling is no edit of the user's, so the page is
// clean and the frame's Apply button stays dark.
TEST_F(PageTest, ActivateFillsTheFieldsAndLeavesThePageClean) {
    Open(&source);
    ExpectControls("10.20.30.40", "23456", "7", "42");
    EXPECT_TRUE(IsWindowVisible(host.Window()));
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    EXPECT_TRUE(site.statusChanges.empty());
    EXPECT_TRUE(source.serverCalls.empty());
}

// Every showing command fills the fields again (frames differ in the one they send), a hide
// does not, and a command the page does not take changes nothing.
TEST_F(PageTest, ShowCommands) {
    // Without a window there is nothing to show.
    EXPECT_EQ(E_UNEXPECTED, host.Page()->Show(SW_SHOW));

    struct Case {
        UINT command;
        HRESULT result;
        bool visible;
        bool fills;
    };
    const Case cases[] = {
        {SW_HIDE, S_OK, false, false},
        {SW_SHOWNORMAL, S_OK, true, true},
        {SW_HIDE, S_OK, false, false},
        {SW_SHOW, S_OK, true, true},
        {SW_SHOWMAXIMIZED, E_INVALIDARG, true, false},
        {SW_MINIMIZE, E_INVALIDARG, true, false},
    };
    Open(&source);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command);
        source.port = static_cast<int>(23100 + c.command);
        std::string before = host.Text(control::Port);
        EXPECT_EQ(c.result, host.Page()->Show(c.command));
        PageHost::Pump();
        EXPECT_EQ(c.visible, IsWindowVisible(host.Window()) != FALSE);
        EXPECT_EQ(c.fills ? std::to_string(source.port) : before, host.Text(control::Port));
        EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    }
    EXPECT_TRUE(site.statusChanges.empty());
}

// What the user typed and has not applied survives a hide and a show (a frame's change of tabs).
TEST_F(PageTest, AShowKeepsEditsNotYetApplied) {
    Open(&source);
    host.SetText(control::Port, "23011");
    ASSERT_EQ(S_OK, host.Page()->IsPageDirty());
    source.port = 23012;
    for (UINT command : {SW_HIDE, SW_SHOW, SW_HIDE, SW_SHOWNORMAL})
        ASSERT_EQ(S_OK, host.Page()->Show(command));
    EXPECT_EQ("23011", host.Text(control::Port));
    EXPECT_EQ(S_OK, host.Page()->IsPageDirty());
}

// A page shown and not edited has nothing to apply: OK does not reopen the reception. An edit
// applies with the shown values of the other field.
TEST_F(PageTest, ApplyWithoutAnEditSetsNothingAndAnEditPassesTheShownValues) {
    Open(&source);
    ASSERT_EQ(S_OK, host.Page()->Show(SW_SHOW));
    ApplyClean();
    EXPECT_TRUE(source.serverCalls.empty());

    host.SetText(control::Port, "23013");
    ApplyClean();
    ASSERT_EQ(1u, source.serverCalls.size());
    EXPECT_EQ("10.20.30.40", source.serverCalls[0].address);
    EXPECT_EQ(23013, source.serverCalls[0].port);

    // A clean page has nothing to apply.
    ASSERT_EQ(S_OK, host.Page()->Apply());
    EXPECT_EQ(1u, source.serverCalls.size());
}

// Apply answers what SetServer answered when it failed, and the page stays dirty so the user
// sees the server was not taken; S_FALSE (the server waits for the next reception) is a success.
TEST_F(PageTest, ApplyReportsTheFiltersRefusal) {
    struct Case {
        HRESULT server;
        HRESULT apply;
        HRESULT dirty;
    };
    const Case cases[] = {
        {S_OK, S_OK, S_FALSE},
        {S_FALSE, S_OK, S_FALSE},
        {E_INVALIDARG, E_INVALIDARG, S_OK},
        {E_FAIL, E_FAIL, S_OK},
    };
    Open(&source);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetServer answers 0x" << std::hex << c.server);
        source.serverResult = c.server;
        source.serverCalls.clear();
        host.SetText(control::Address, "234.5.6.9");
        EXPECT_EQ(c.apply, host.Page()->Apply());
        EXPECT_EQ(c.dirty, host.Page()->IsPageDirty());
        EXPECT_EQ(1u, source.serverCalls.size());
    }
}

TEST_F(PageTest, ApplyReadsTheEditedFields) {
    const std::string longest(259, '7');
    const std::string tooLong(300, '8');
    struct Case {
        const char* what;
        std::string address;
        std::string port;
        std::string expectedAddress;
        int expectedPort;
    };
    const Case cases[] = {
        {"plain", "234.5.6.7", "23001", "234.5.6.7", 23001},
        {"empty port", "234.5.6.8", "", "234.5.6.8", 0},
        {"empty address", "", "23002", "", 23002},
        {"digits then text", "127.0.0.1", "23003x", "127.0.0.1", 23003},
        {"259 characters", longest, "23004", longest, 23004},
        {"cut to 259", tooLong, "23005", tooLong.substr(0, 259), 23005},
        // Only the first 15 characters of the port are read.
        {"long port", "10.0.0.1", "0000000000000230069", "10.0.0.1", 23},
    };
    Open(&source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.SetText(control::Address, c.address);
        host.SetText(control::Port, c.port);
        ASSERT_EQ(S_OK, host.Page()->IsPageDirty());
        source.serverCalls.clear();
        ApplyClean();
        ASSERT_EQ(1u, source.serverCalls.size());
        EXPECT_EQ(c.expectedAddress, source.serverCalls[0].address);
        EXPECT_EQ(c.expectedPort, source.serverCalls[0].port);
    }
}

TEST_F(PageTest, RefreshUpdatesOnlyTheCountersAndKeepsACleanPageClean) {
    Open(&source);
    ASSERT_EQ(S_OK, host.Page()->Show(SW_SHOW));
    size_t statusChanges = site.statusChanges.size();

    source.address = "10.9.9.9";
    source.port = 23999;
    source.dropped = 1234;
    source.buffered = 567;
    host.ClickRefresh();
    ExpectControls("10.20.30.40", "23456", "1234", "567");
    EXPECT_EQ(S_FALSE, host.Page()->IsPageDirty());
    EXPECT_EQ(statusChanges, site.statusChanges.size());

    // A page with edits stays dirty through a refresh.
    host.SetText(control::Port, "23010");
    host.ClickRefresh();
    EXPECT_EQ(S_OK, host.Page()->IsPageDirty());
    EXPECT_EQ("23010", host.Text(control::Port));
}

TEST_F(PageTest, ObjectWithoutTheInterface) {
    FakeSource bare(false);
    Open(&bare);
    ASSERT_EQ(S_OK, host.Page()->Show(SW_SHOW));
    ExpectControls("", "", "0", "0");
    host.ClickRefresh();
    ExpectControls("", "", "0", "0");
    host.SetText(control::Address, "234.1.1.9");
    EXPECT_EQ(S_OK, host.Page()->IsPageDirty());
    EXPECT_EQ(S_OK, host.Page()->Apply());
    EXPECT_EQ(0, bare.reads);
    EXPECT_TRUE(bare.serverCalls.empty());
    EXPECT_EQ(0, bare.OtherReferences());
}

TEST_F(PageTest, ReferencesToTheObjectAndTheSiteAreGivenBack) {
    ASSERT_EQ(S_OK, host.Connect(&source));
    EXPECT_EQ(1, source.OtherReferences());
    // Connecting another object lets the first go.
    FakeSource second;
    ASSERT_EQ(S_OK, host.Connect(&second));
    EXPECT_EQ(0, source.OtherReferences());
    EXPECT_EQ(1, second.OtherReferences());

    ASSERT_EQ(S_OK, host.Activate());
    ASSERT_EQ(S_OK, host.Deactivate());
    EXPECT_EQ(nullptr, host.Window());
    EXPECT_EQ(1, second.OtherReferences()); // deactivating keeps the connection

    ASSERT_EQ(S_OK, host.Connect(nullptr));
    EXPECT_EQ(0, second.OtherReferences());
    IUnknown* two[] = {&source, &second};
    EXPECT_EQ(E_UNEXPECTED, host.Page()->SetObjects(2, two));

    ASSERT_EQ(S_OK, host.Page()->SetPageSite(nullptr));
    EXPECT_EQ(0, site.OtherReferences());
}

TEST_F(PageTest, PageInfoHasTheTitleAndTheDialogsSize) {
    PROPPAGEINFO info = {};
    info.cb = sizeof info;
    ASSERT_EQ(S_OK, host.Page()->GetPageInfo(&info));
    ASSERT_NE(nullptr, info.pszTitle);
    EXPECT_STREQ(L"Brook Source property page", info.pszTitle);

    // Activate moves the page to the frame's rectangle, so measure a fresh dialog.
    Open(&source);
    RECT rect;
    HWND dialog = CreateDialogParamW(GetModuleHandleA("Netspout.ax"), MAKEINTRESOURCEW(102),
                                     host.Parent(), nullptr, 0);
    ASSERT_NE(nullptr, dialog);
    GetWindowRect(dialog, &rect);
    DestroyWindow(dialog);
    EXPECT_EQ(rect.right - rect.left, info.size.cx);
    EXPECT_EQ(rect.bottom - rect.top, info.size.cy);
    EXPECT_FALSE(info.size.cx == 340 && info.size.cy == 150) << "the fallback size";
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
}

} // namespace
