// UTF-8 text (a transport stream's service name) for the Windows text calls: as wide text, or
// in a code page of the caller's. Both answer empty text for what they cannot convert.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring Utf8ToWide(const char* utf8) {
    const int length = utf8 ? MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0) : 0;
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], length))
        return std::wstring();
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

inline std::string Utf8ToCodePage(const char* utf8, UINT codePage) {
    const std::wstring wide = Utf8ToWide(utf8);
    const int length = wide.empty() ? 0
                                    : WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr,
                                                          0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    if (!WideCharToMultiByte(codePage, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr))
        return std::string();
    text.resize(static_cast<size_t>(length - 1));
    return text;
}
