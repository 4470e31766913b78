// CBasePropertyPage over a dialog of this binary's resources: page info, the window's life
// through Activate, Show, Move and Deactivate, Apply, SetObjects and the page site.
#include <ComPtr.h>
#include <factory.h>
#include <propertypage.h>

#include <gtest/gtest.h>

namespace {

const int testDialogId = 200;
const int testTitleId = 201;

class TestPage : public CBasePropertyPage {
public:
    TestPage() : CBasePropertyPage(TEXT("Test page"), nullptr, testDialogId, testTitleId) {}

    HRESULT OnConnect(IUnknown* object) override {
        connected = object;
        return S_OK;
    }
    HRESULT OnDisconnect() override {
        disconnects++;
        return S_OK;
    }
    HRESULT OnActivate() override {
        activations++;
        return S_OK;
    }
    HRESULT OnDeactivate() override {
        deactivations++;
        return S_OK;
    }
    HRESULT OnApplyChanges() override {
        applies++;
        return applyResult;
    }
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_INITDIALOG)
            initDialogWindow = window;
        return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
    }

    void MakeDirty() { dirty = TRUE; }
    HWND Window() const { return hwnd; }

    IUnknown* connected = nullptr;
    int disconnects = 0, activations = 0, deactivations = 0, applies = 0;
    HRESULT applyResult = S_OK;
    HWND initDialogWindow = nullptr;
};

// A page site that only counts its references.
class CountingSite : public IPropertyPageSite {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

    ULONG references = 1;
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The page finds its dialog and title in the module that g_hInst names: here, us.
        g_hInst = GetModuleHandleW(nullptr);
        frame = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                                nullptr, nullptr, g_hInst, nullptr);
        ASSERT_NE(nullptr, frame);
        page = new TestPage;
        page->NonDelegatingAddRef();
        pageRef = ComPtr<IPropertyPage>(page);
    }
    void TearDown() override {
        pageRef.Reset();
        DestroyWindow(frame);
    }

    HWND frame = nullptr;
    TestPage* page = nullptr;
    ComPtr<IPropertyPage> pageRef;
};

TEST_F(PageTest, InfoHasTheTitleAndTheDialogsSize) {
    HWND probe =
        CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(testDialogId), GetDesktopWindow(), nullptr, 0);
    ASSERT_NE(nullptr, probe);
    RECT expected;
    GetWindowRect(probe, &expected);
    DestroyWindow(probe);

    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, pageRef->GetPageInfo(&info));
    EXPECT_STREQ(L"Test page", info.pszTitle);
    EXPECT_EQ(expected.right - expected.left, info.size.cx);
    EXPECT_EQ(expected.bottom - expected.top, info.size.cy);
    EXPECT_NE(340, info.size.cx);
    CoTaskMemFree(info.pszTitle);
}

TEST_F(PageTest, WindowLivesFromActivateToDeactivate) {
    EXPECT_EQ(E_UNEXPECTED, pageRef->Show(SW_SHOW));
    RECT rect = {12, 34, 212, 184};
    ASSERT_EQ(S_OK, pageRef->Activate(frame, &rect, FALSE));
    HWND window = page->Window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(window, page->initDialogWindow);
    EXPECT_EQ(frame, GetParent(window));
    EXPECT_EQ(1, page->activations);
    RECT placed;
    GetWindowRect(window, &placed);
    MapWindowPoints(HWND_DESKTOP, frame, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(rect.left, placed.left);
    EXPECT_EQ(rect.top, placed.top);
    EXPECT_EQ(rect.right, placed.right);
    EXPECT_EQ(rect.bottom, placed.bottom);

    struct ShowCase {
        UINT command;
        HRESULT result;
        bool visible;
    };
    for (const ShowCase& c : {ShowCase{SW_HIDE, S_OK, false}, ShowCase{SW_SHOW, S_OK, true},
                              ShowCase{SW_HIDE, S_OK, false}, ShowCase{SW_SHOWNORMAL, S_OK, true},
                              ShowCase{SW_MAXIMIZE, E_INVALIDARG, true}}) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(c.result, pageRef->Show(c.command));
        EXPECT_EQ(c.visible, (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0);
    }

    ASSERT_EQ(S_OK, pageRef->Deactivate());
    EXPECT_EQ(1, page->deactivations);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(E_UNEXPECTED, pageRef->Show(SW_SHOW));
    EXPECT_EQ(E_UNEXPECTED, pageRef->Deactivate());
}

TEST_F(PageTest, ApplyOnlyWhenDirty) {
    EXPECT_EQ(S_FALSE, pageRef->IsPageDirty());
    EXPECT_EQ(S_OK, pageRef->Apply());
    EXPECT_EQ(0, page->applies);

    page->MakeDirty();
    page->applyResult = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, pageRef->Apply());
    EXPECT_EQ(S_OK, pageRef->IsPageDirty()) << "a failed apply keeps the changes";

    page->applyResult = S_OK;
    EXPECT_EQ(S_OK, pageRef->Apply());
    EXPECT_EQ(2, page->applies);
    EXPECT_EQ(S_FALSE, pageRef->IsPageDirty());
}

TEST_F(PageTest, ObjectsSiteAndTheRest) {
    CountingSite site;
    IUnknown* objects[2] = {&site, &site};
    EXPECT_EQ(S_OK, pageRef->SetObjects(1, objects));
    EXPECT_EQ(static_cast<IUnknown*>(&site), page->connected);
    EXPECT_EQ(E_UNEXPECTED, pageRef->SetObjects(2, objects));
    EXPECT_EQ(S_OK, pageRef->SetObjects(0, nullptr));
    EXPECT_EQ(1, page->disconnects);

    EXPECT_EQ(E_NOTIMPL, pageRef->Help(L"x"));
    EXPECT_EQ(E_NOTIMPL, pageRef->TranslateAccelerator(nullptr));

    ASSERT_EQ(S_OK, pageRef->SetPageSite(&site));
    EXPECT_EQ(2u, site.references);
    // The last release of the page lets the site go.
    page = nullptr;
    pageRef.Reset();
    EXPECT_EQ(1u, site.references);
}

} // namespace
