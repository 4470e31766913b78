// The source filter's property page. It reaches the filter only through IDatagramSource, so
// it shows on any object and edits only one that has the interface.
#include "SourcePropertyPage.h"
#include "resource.h"

#include <cstdlib>
#include <new>

CUnknown* WINAPI SourcePropertyPage::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    SourcePropertyPage* page = new (std::nothrow) SourcePropertyPage(outer);
    if (phr)
        *phr = S_OK;
    return page;
}

SourcePropertyPage::SourcePropertyPage(LPUNKNOWN outer)
    : CBasePropertyPage(TEXT("Brook Source property page"), outer, IDD_SOURCE_PAGE,
                        IDS_PAGE_TITLE) {}

HRESULT SourcePropertyPage::OnConnect(IUnknown* object) {
    sourceFilter.Reset();
    if (object)
        sourceFilter.QueryFrom(object, IID_IDatagramSource);
    // The page shows for an object without the interface too; it just has nothing to edit.
    return S_OK;
}

HRESULT SourcePropertyPage::OnDisconnect() {
    sourceFilter.Reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SourcePropertyPage::Show(UINT command) {
    // Only SW_SHOW fills the controls: Activate shows with SW_SHOWNORMAL, and the frame shows
    // the page with SW_SHOW once it is its turn.
    if (command == SW_SHOW && sourceFilter && hwnd) {
        char address[AddressSize] = {};
        int port = 0;
        sourceFilter->GetServer(address, &port);
        address[AddressSize - 1] = '\0';
        SetWindowTextA(GetDlgItem(hwnd, IDC_ADDRESS), address);
        SetNumber(IDC_PORT, port);
        ShowCounters();
    }
    return CBasePropertyPage::Show(command);
}

INT_PTR SourcePropertyPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_COMMAND) {
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_REFRESH) {
            // Refresh only reads the statistics again: nothing to apply.
            ShowCounters();
        } else {
            dirty = TRUE;
            if (pageSite)
                pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
        }
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}

HRESULT SourcePropertyPage::OnApplyChanges() {
    if (!sourceFilter || !hwnd)
        return S_OK;
    char address[AddressSize] = {};
    char portText[PortTextSize] = {};
    GetWindowTextA(GetDlgItem(hwnd, IDC_ADDRESS), address, AddressSize);
    GetWindowTextA(GetDlgItem(hwnd, IDC_PORT), portText, PortTextSize);
    // S_FALSE (the pin is connected, the new server waits) is nothing the user must act on.
    sourceFilter->SetServer(address, atoi(portText));
    return S_OK;
}

void SourcePropertyPage::ShowCounters() {
    if (!sourceFilter || !hwnd)
        return;
    int buffered = sourceFilter->GetBufferedCount();
    int dropped = sourceFilter->GetDroppedCount();
    SetNumber(IDC_DROPPED, dropped);
    SetNumber(IDC_BUFFERED, buffered);
}

void SourcePropertyPage::SetNumber(int controlId, int value) {
    char text[16];
    _itoa(value, text, 10);
    SetWindowTextA(GetDlgItem(hwnd, controlId), text);
}
