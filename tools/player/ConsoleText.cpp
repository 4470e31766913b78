#include "ConsoleText.h"

#include "StatusLine.h"
#include "Utf8Text.h"

#include <windows.h>

void WriteText(FILE* stream, const std::string& text) {
    fflush(stream);
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (IsConsoleHandle(handle)) {
        const std::wstring wide = Utf8ToWide(text.c_str());
        DWORD written = 0;
        WriteConsoleW(handle, wide.c_str(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    fwrite(text.data(), 1, text.size(), stream);
    fflush(stream);
}

std::size_t TextWidth(const std::string& text) {
    return Utf8ToWide(text.c_str()).size();
}
