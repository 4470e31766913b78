// Dialog 102 and its resources in Netspout.ax: the template as compiled against the page's
// layout, and the same controls as the active page shows them.
#include "support.h"

#include "DialogTemplate.h"
#include "FakeSource.h"
#include "PageHost.h"
#include "lumaplay_version.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace {

const DWORD NoId = 0xFFFFFFFF; // IDC_STATIC, -1

struct Control {
    DWORD id;
    const wchar_t* className;
    const wchar_t* text;
    short x, y, cx, cy;
    DWORD style; // besides WS_CHILD | WS_VISIBLE
    DWORD exStyle;
};

// In template order, which is the tab order. Texts 6, 8 and 9 are the project's own: its
// version line, from the generated version header, and what the filter plays.
const Control layout[] = {
    {NoId, L"Static", L"", 11, 13, 232, 98, SS_WHITEFRAME, 0},
    {NoId, L"Static", L"", 11, 120, 232, 53, SS_WHITEFRAME, 0},
    {NoId, L"Static", L"Address of server:", 30, 129, 68, 8, SS_LEFT | WS_GROUP, 0},
    {1001, L"Edit", L"", 104, 127, 115, 15, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_STATICEDGE},
    {NoId, L"Static", L"#104", 30, 20, 15, 13, SS_BITMAP | SS_REALSIZEIMAGE, 0},
    {NoId, L"Static", L"" LUMAPLAY_PRODUCT_LINE, 86, 52, 70, 8, SS_LEFT | WS_GROUP, 0},
    {NoId, L"Static", L"Korvane Netspout", 79, 65, 99, 11, SS_LEFT | WS_GROUP, 0},
    {NoId, L"Static", L"MPEG audio Layers I, II and III over UDP,", 21, 80, 212, 8,
     SS_CENTER | WS_GROUP, 0},
    {NoId, L"Static", L"raw, in RTP or in transport streams", 21, 91, 212, 8, SS_CENTER | WS_GROUP,
     0},
    {1003, L"Edit", L"", 104, 148, 42, 14, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP,
     WS_EX_STATICEDGE},
    {NoId, L"Static", L"Port:", 30, 150, 17, 8, SS_LEFT | WS_GROUP, 0},
    {NoId, L"Static", L"Settings", 21, 116, 34, 9, SS_CENTER | WS_GROUP, 0},
    {NoId, L"Static", L"", 11, 181, 232, 44, SS_WHITEFRAME, 0},
    {NoId, L"Static", L"Statistics", 21, 177, 34, 9, SS_CENTER | WS_GROUP, 0},
    {NoId, L"Static", L"Samples dropped:", 30, 189, 61, 8, SS_LEFT | WS_GROUP, 0},
    {1007, L"Static", L"0", 112, 187, 36, 13, SS_RIGHT | WS_GROUP, WS_EX_STATICEDGE},
    {1002, L"Button", L"Refresh", 177, 204, 58, 13, BS_PUSHBUTTON | BS_FLAT | WS_TABSTOP, 0},
    {NoId, L"Static", L"Samples in buffer:", 30, 208, 61, 8, SS_LEFT | WS_GROUP, 0},
    {1008, L"Static", L"0", 112, 205, 36, 13, SS_RIGHT | WS_GROUP, WS_EX_STATICEDGE},
    // Why the filter plays nothing, when it says.
    {1009, L"Static", L"", 11, 228, 232, 17, SS_LEFT | SS_NOPREFIX | WS_GROUP, 0},
};
const size_t controlCount = sizeof layout / sizeof layout[0];

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA(test::BinPath("Netspout.ax").c_str());
        ASSERT_NE(nullptr, module);
    }
    void TearDown() override {
        if (module)
            FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

TEST_F(DialogTest, TemplateMatchesTheLayout) {
    DialogTemplate dialog = ReadDialogTemplate(module, 102);
    ASSERT_TRUE(dialog.valid);
    EXPECT_EQ(DWORD(WS_CHILD | DS_SETFONT | DS_FIXEDSYS), dialog.style);
    EXPECT_EQ(0u, dialog.exStyle);
    EXPECT_EQ(259, dialog.cx);
    EXPECT_EQ(246, dialog.cy);
    EXPECT_EQ(L"", dialog.title);
    EXPECT_EQ(L"", dialog.menu);
    EXPECT_EQ(8, dialog.pointSize);
    EXPECT_EQ(L"MS Shell Dlg", dialog.typeface);

    ASSERT_EQ(controlCount, dialog.items.size());
    for (size_t i = 0; i < controlCount; ++i) {
        const Control& want = layout[i];
        const DialogItem& got = dialog.items[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1);
        EXPECT_EQ(want.id, got.id);
        EXPECT_EQ(Lower(want.className), Lower(got.className));
        EXPECT_EQ(want.text, got.text);
        EXPECT_EQ(want.x, got.x);
        EXPECT_EQ(want.y, got.y);
        EXPECT_EQ(want.cx, got.cx);
        EXPECT_EQ(want.cy, got.cy);
        EXPECT_EQ(want.style | WS_CHILD | WS_VISIBLE, got.style);
        EXPECT_EQ(want.exStyle, got.exStyle);
    }
}

TEST_F(DialogTest, TitleAndLogoResources) {
    wchar_t title[64] = {};
    ASSERT_GT(LoadStringW(module, 101, title, 64), 0);
    EXPECT_STREQ(L"Brook Source property page", title);

    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(104), MAKEINTRESOURCEW(2));
    ASSERT_NE(nullptr, resource);
    auto* header =
        static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, resource)));
    ASSERT_NE(nullptr, header);
    ASSERT_GE(SizeofResource(module, resource), sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(278, header->biWidth);
    EXPECT_EQ(42, abs(header->biHeight));
    EXPECT_EQ(24, header->biBitCount);
    EXPECT_EQ(DWORD(BI_RGB), header->biCompression);
}

// The active page's children, in creation (template) order, as the platform made them.
TEST_F(DialogTest, ActivePageHasTheControls) {
    PageHost host;
    IPropertyPage* pagePointer = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SourcePropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IPropertyPage, reinterpret_cast<void**>(&pagePointer)));
    host.Adopt(pagePointer);
    // An object without the interface: the page fills nothing, the controls keep the template's
    // texts.
    FakeSource source(false);
    ASSERT_EQ(S_OK, host.Connect(&source));
    ASSERT_EQ(S_OK, host.Activate());
    HWND page = host.Window();
    ASSERT_NE(nullptr, page);
    wchar_t name[64] = {};
    GetClassNameW(page, name, 64);
    EXPECT_STREQ(L"#32770", name);

    size_t i = 0;
    for (HWND child = GetWindow(page, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT), ++i) {
        ASSERT_LT(i, controlCount);
        const Control& want = layout[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1);
        EXPECT_EQ(LOWORD(want.id), LOWORD(GetDlgCtrlID(child)));
        if (want.id != NoId) {
            EXPECT_EQ(child, GetDlgItem(page, want.id));
        }
        GetClassNameW(child, name, 64);
        EXPECT_EQ(Lower(want.className), Lower(name));
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        if (want.text[0] != L'#') {
            EXPECT_STREQ(want.text, text);
        }
        EXPECT_TRUE(IsWindowVisible(child));
        DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        EXPECT_EQ(want.style, style & want.style);
        bool isStatic = Lower(want.className) == L"static";
        if (isStatic) {
            EXPECT_EQ(want.style & SS_TYPEMASK, style & SS_TYPEMASK);
        }
        DWORD exStyle = static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE));
        EXPECT_EQ(want.exStyle, exStyle & WS_EX_STATICEDGE);

        // The dialog manager converts the position and the size each on its own.
        RECT position = {want.x, want.y, 0, 0};
        RECT size = {0, 0, want.cx, want.cy};
        MapDialogRect(page, &position);
        MapDialogRect(page, &size);
        RECT got;
        GetWindowRect(child, &got);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(position.left, got.left);
        EXPECT_EQ(position.top, got.top);
        if (isStatic && (want.style & SS_TYPEMASK) == SS_BITMAP) {
            // The logo sets the control's size.
            HANDLE image =
                reinterpret_cast<HANDLE>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
            ASSERT_NE(nullptr, image);
            BITMAP bitmap = {};
            ASSERT_NE(0, GetObjectW(image, sizeof bitmap, &bitmap));
            EXPECT_EQ(278, bitmap.bmWidth);
            EXPECT_EQ(42, bitmap.bmHeight);
            EXPECT_EQ(278, got.right - got.left);
            EXPECT_EQ(42, got.bottom - got.top);
        } else {
            EXPECT_EQ(size.right, got.right - got.left);
            EXPECT_EQ(size.bottom, got.bottom - got.top);
        }
    }
    EXPECT_EQ(controlCount, i);
}

} // namespace
