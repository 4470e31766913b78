// Answers one modal message box that the calling thread is about to show: another thread
// finds it by caption, reads its text and owner and presses OK. If no box of that caption
// appears within the bound, any dialog of the calling thread is closed instead, so the test
// never hangs on a box it did not expect.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

class MessageBoxCloser {
public:
    explicit MessageBoxCloser(const char* caption, DWORD timeoutMs = 5000);
    // Waits for the closing thread.
    ~MessageBoxCloser();
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    // Call once the box's entry has returned; then the results below are complete.
    void Finish();
    bool Found() const { return found; }
    // The box's text, in UTF-8.
    const std::string& Text() const { return text; }
    HWND Owner() const { return owner; }
    // The button set the box was created with: true when OK is its only button.
    bool OkOnly() const { return okOnly; }

private:
    void Run(DWORD ownerThread);

    std::string caption;
    DWORD timeoutMs;
    std::atomic<bool> finished{false};
    bool found = false;
    bool okOnly = false;
    std::string text;
    HWND owner = nullptr;
    std::thread thread;
};
