/*
 * Drives a property page through its COM interface and its dialog's window messages. A page is
 * adopted first, then connected and activated; text access and clicks need the active dialog.
 * Steps that cause messages drain the queue before returning, so a test sees their effects at
 * once. Use a host on the thread that created it, because windows and their messages belong to
 * that thread.
 */
#include "PageHost.h"
#include "PageControls.h"

namespace {

const char hostClass[] = "LumaplayPageHost";

void RegisterHostClass() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = hostClass;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&windowClass); // fails harmlessly once the class exists
}

} // namespace

PageHost::PageHost() {
    RegisterHostClass();
    parent = CreateWindowExA(0, hostClass, "page host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 520,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Shown, as a frame is: a page counts as visible only inside a visible window.
    if (parent)
        ShowWindow(parent, SW_SHOWNOACTIVATE);
}

// The page lets go of its dialog, objects and site before its reference is dropped, and the parent
// window outlives all of that.
PageHost::~PageHost() {
    if (page) {
        Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        page.Reset();
    }
    if (parent)
        DestroyWindow(parent);
    Pump();
}

HRESULT PageHost::Connect(IUnknown* object) {
    IUnknown* objects[] = {object};
    return page->SetObjects(object ? 1 : 0, object ? objects : nullptr);
}

HRESULT PageHost::Activate() {
    RECT client;
    GetClientRect(parent, &client);
    HRESULT hr = page->Activate(parent, &client, FALSE);
    active = SUCCEEDED(hr);
    Pump();
    return hr;
}

HRESULT PageHost::Deactivate() {
    if (!active)
        return S_OK;
    // Cleared before the call, so a later Deactivate, such as the destructor's, does nothing.
    active = false;
    HRESULT hr = page->Deactivate();
    Pump();
    return hr;
}

HWND PageHost::Window() const {
    return GetWindow(parent, GW_CHILD);
}

std::string PageHost::Text(int controlId) const {
    char text[1024] = {};
    GetWindowTextA(GetDlgItem(Window(), controlId), text, sizeof text);
    return text;
}

void PageHost::SetText(int controlId, const std::string& text) const {
    SetWindowTextA(GetDlgItem(Window(), controlId), text.c_str());
    Pump();
}

void PageHost::ClickRefresh() const {
    HWND button = GetDlgItem(Window(), control::Refresh);
    // Sends the notification a real click would cause; SendMessage returns only after the dialog
    // has handled it.
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(control::Refresh, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    Pump();
}

void PageHost::Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
