#include "MessageBoxCloser.h"

#include "Utf8Text.h"

namespace {

// The static control that holds a message box's text.
constexpr int messageTextId = 0xFFFF;

BOOL CALLBACK CloseDialog(HWND window, LPARAM) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpA(name, "#32770") == 0)
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

} // namespace

MessageBoxCloser::MessageBoxCloser(const char* caption, DWORD timeoutMs)
    : caption(caption), timeoutMs(timeoutMs) {
    DWORD self = GetCurrentThreadId();
    thread = std::thread([this, self] { Run(self); });
}

MessageBoxCloser::~MessageBoxCloser() {
    Finish();
}

void MessageBoxCloser::Finish() {
    finished = true;
    if (thread.joinable())
        thread.join();
}

void MessageBoxCloser::Run(DWORD ownerThread) {
    DWORD start = GetTickCount();
    while (!finished) {
        HWND box = FindWindowA(nullptr, caption.c_str());
        if (box) {
            wchar_t buffer[1024] = {};
            GetDlgItemTextW(box, messageTextId, buffer, 1024);
            text = WideToUtf8(buffer);
            owner = GetWindow(box, GW_OWNER);
            okOnly = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) &&
                     !GetDlgItem(box, IDYES) && !GetDlgItem(box, IDNO);
            found = true;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return;
        }
        if (GetTickCount() - start >= timeoutMs) {
            EnumThreadWindows(ownerThread, CloseDialog, 0);
            start = GetTickCount();
        }
        Sleep(5);
    }
}
