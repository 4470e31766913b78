// CBasePropertyPage: IPropertyPage over a child dialog made from the module's resources.
#include "propertypage.h"
#include "factory.h"

namespace {

// Runs a property page whose window is a child dialog that lives from Activate to Deactivate. That
// window and the temporary one GetPageInfo measures share DialogProc, which finds the page object
// in the window's user data and passes messages on to OnReceiveMessage. Derived pages hook in
// through OnConnect, OnActivate, OnApplyChanges and their counterparts. A non-null hwnd marks the
// page as active: Show, Move and Deactivate fail without it, and Activate fails with it.
const LONG defaultPageWidth = 340;
const LONG defaultPageHeight = 150;

// The page's size: its dialog, made once without a page and without being shown.
SIZE MeasureDialog(int dialogId, DLGPROC procedure) {
    // 340 by 150 remains the answer when the dialog cannot be created or its rectangle cannot be
    // read.
    SIZE size = {defaultPageWidth, defaultPageHeight};
    // The final 0 arrives as the lParam of WM_INITDIALOG, so DialogProc finds no page and
    // OnReceiveMessage is not called for this window.
    HWND probe =
        CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(dialogId), GetDesktopWindow(), procedure, 0);
    if (!probe)
        return size;
    RECT rect;
    if (GetWindowRect(probe, &rect)) {
        size.cx = rect.right - rect.left;
        size.cy = rect.bottom - rect.top;
    }
    DestroyWindow(probe);
    return size;
}

// Copies a string resource into task memory, which the caller must free. A missing resource gives
// an empty string; null means out of memory.
LPOLESTR TaskStringFromResource(int id) {
    const WCHAR* resource = nullptr;
    // Length of the resource string itself (not terminated in the resource).
    int length = LoadStringW(g_hInst, id, reinterpret_cast<LPWSTR>(&resource), 0);
    if (length < 0 || !resource)
        length = 0;
    // One place more than length, for the terminator: a title of 5 characters takes 6 WCHARs,
    // which is 12 bytes.
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!text)
        return nullptr;
    for (int i = 0; i < length; i++)
        text[i] = resource[i];
    text[length] = L'\0';
    return text;
}

} // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId)
    : CUnknown(name, outer), dialogId(dialogId), titleId(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
    if (hwnd) {
        // The window must not reach this object while it goes.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
        hwnd = nullptr;
    }
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IPropertyPage))
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The site may hold a reference on us in turn; letting it go first breaks that cycle.
ULONG STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingRelease() {
    LONG count = InterlockedDecrement(&refCount);
    if (count != 0)
        return static_cast<ULONG>(count);
    // Back to 1 so that a reference taken and dropped on this object while the site is released
    // moves the count 1, 2, 1. From 0 it would reach 0 again and delete the object twice.
    refCount = 1;
    pageSite.Reset();
    delete this;
    return 0;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    // The property frame clears WS_EX_CONTROLPARENT on its pages; without it the tab key does
    // not move between our controls.
    if (message == WM_STYLECHANGING && wParam == static_cast<WPARAM>(GWL_EXSTYLE)) {
        // lParam points at the styles about to be applied, so setting the bit here alters the
        // change that is in progress.
        reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew |= WS_EX_CONTROLPARENT;
        return TRUE;
    }
    // TRUE for WM_INITDIALOG lets the system give the first control the focus; FALSE leaves the
    // other messages to the default dialog handling.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    CBasePropertyPage* page = nullptr;
    if (message == WM_INITDIALOG) {
        // WM_INITDIALOG is the one message that carries the page pointer, so it is kept in the
        // window for those that follow.
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        page = reinterpret_cast<CBasePropertyPage*>(lParam);
        if (!page)
            return TRUE;
        // Set here already, as CreateDialogParamW has not yet returned to Activate and the handler
        // may need hwnd during WM_INITDIALOG.
        page->hwnd = window;
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Messages such as WM_SETFONT arrive before WM_INITDIALOG has stored a pointer.
        if (!page)
            return FALSE;
    }
    return page->OnReceiveMessage(window, message, wParam, lParam);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site) {
        // A site has to be cleared with null before another can be set; clearing when there is
        // none fails too.
        if (pageSite)
            return E_UNEXPECTED;
        pageSite = ComPtr<IPropertyPageSite>::Share(site);
        return S_OK;
    }
    if (!pageSite)
        return E_UNEXPECTED;
    pageSite.Reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect)
        return E_POINTER;
    if (hwnd)
        return E_UNEXPECTED;
    HWND window = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(dialogId), parent, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    if (!window)
        return E_OUTOFMEMORY;
    hwnd = window;
    // The page can fill its controls here before it is moved into place and shown. The result is
    // not looked at, so a failure does not stop the activation.
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Deactivate() {
    if (!hwnd)
        return E_UNEXPECTED;
    // Called while the window still exists, so the page can read its controls. A failure is
    // returned at the end but does not keep the window open.
    HRESULT hr = OnDeactivate();
    // Off again so the frame's own style handling sees the page as it made it.
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
    DestroyWindow(hwnd);
    hwnd = nullptr;
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info)
        return E_POINTER;
    // Fetched before info is written, so running out of memory leaves the caller's structure
    // untouched. On success the caller owns the title.
    LPOLESTR title = TaskStringFromResource(titleId);
    if (!title)
        return E_OUTOFMEMORY;
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title;
    info->size = MeasureDialog(dialogId, DialogProc);
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    // One object connects the page and none disconnects it; two or more are refused.
    if (count == 1) {
        if (!objects || !objects[0])
            return E_POINTER;
        objectSet = TRUE;
        return OnConnect(objects[0]);
    }
    if (count == 0) {
        objectSet = FALSE;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Show(UINT command) {
    if (!hwnd)
        return E_UNEXPECTED;
    if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE)
        return E_INVALIDARG;
    ShowWindow(hwnd, static_cast<int>(command));
    InvalidateRect(hwnd, nullptr, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Move(LPCRECT rect) {
    if (!rect)
        return E_POINTER;
    if (!hwnd)
        return E_UNEXPECTED;
    // The rectangle holds edges, while MoveWindow takes a width and a height: left 10 and right
    // 350 give a width of 340.
    MoveWindow(hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::IsPageDirty() {
    return dirty ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Apply() {
    if (!dirty)
        return S_OK;
    HRESULT hr = OnApplyChanges();
    // After a failure the flag stays set, so the next Apply tries again.
    if (SUCCEEDED(hr))
        dirty = FALSE;
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Help(LPCOLESTR) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::TranslateAccelerator(MSG*) {
    return E_NOTIMPL;
}
