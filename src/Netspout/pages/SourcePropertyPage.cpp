// The source filter's property page. It reaches the filter only through IDatagramSource, so
// it shows on any object and edits only one that has the interface.
#include "SourcePropertyPage.h"
#include "SourcePageResource.h"

#include <cstdio>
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
    reception.Reset();
    if (object) {
        sourceFilter.QueryFrom(object, IID_IDatagramSource);
        reception.QueryFrom(object, IID_IReceptionOptions);
    }
    // The page shows for an object without the interface too; it just has nothing to edit.
    return S_OK;
}

HRESULT SourcePropertyPage::OnDisconnect() {
    sourceFilter.Reset();
    reception.Reset();
    return S_OK;
}

HRESULT SourcePropertyPage::OnActivate() {
    FillFields();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SourcePropertyPage::Show(UINT command) {
    HRESULT hr = CBasePropertyPage::Show(command);
    // Frames show a page with SW_SHOW or SW_SHOWNORMAL; edits the user has not applied yet are
    // kept through a hide and a show.
    if (SUCCEEDED(hr) && command != SW_HIDE && !dirty)
        FillFields();
    return hr;
}

void SourcePropertyPage::FillFields() {
    if (!sourceFilter || !hwnd)
        return;
    char address[AddressSize] = {};
    int port = 0;
    sourceFilter->GetServer(address, &port);
    address[AddressSize - 1] = '\0';
    filling = true;
    SetWindowTextA(GetDlgItem(hwnd, IDC_ADDRESS), address);
    SetNumber(IDC_PORT, port);
    filling = false;
    ShowCounters();
}

INT_PTR SourcePropertyPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int control = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (control == IDC_REFRESH && code == BN_CLICKED)
            ShowCounters(); // reads the statistics again: nothing to apply
        else if ((control == IDC_ADDRESS || control == IDC_PORT) && code == EN_CHANGE)
            MarkDirty();
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}

void SourcePropertyPage::MarkDirty() {
    if (filling)
        return;
    dirty = TRUE;
    if (pageSite)
        pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

HRESULT SourcePropertyPage::OnApplyChanges() {
    if (!sourceFilter || !hwnd)
        return S_OK;
    char address[AddressSize] = {};
    char portText[PortTextSize] = {};
    GetWindowTextA(GetDlgItem(hwnd, IDC_ADDRESS), address, AddressSize);
    GetWindowTextA(GetDlgItem(hwnd, IDC_PORT), portText, PortTextSize);
    // A refused server keeps the page dirty, so the user sees it was not taken; S_FALSE (the
    // pin is connected, the new server waits for the next reception) is no failure.
    HRESULT hr = sourceFilter->SetServer(address, atoi(portText));
    return FAILED(hr) ? hr : S_OK;
}

void SourcePropertyPage::ShowCounters() {
    if (!sourceFilter || !hwnd)
        return;
    int buffered = sourceFilter->GetBufferedCount();
    int dropped = sourceFilter->GetDroppedCount();
    SetNumber(IDC_DROPPED, dropped);
    SetNumber(IDC_BUFFERED, buffered);
    // Why nothing plays, read with the counters (Refresh reads it again).
    char refusal[ReceptionRefusalSize] = "";
    char shown[ReceptionRefusalSize + 16] = "";
    if (reception && reception->GetRefusal(refusal, sizeof refusal) == S_OK)
        snprintf(shown, sizeof shown, "Not played: %s.", refusal);
    SetWindowTextA(GetDlgItem(hwnd, IDC_REFUSAL), shown);
}

void SourcePropertyPage::SetNumber(int controlId, int value) {
    char text[16];
    _itoa(value, text, 10);
    SetWindowTextA(GetDlgItem(hwnd, controlId), text);
}
