// Text between UTF-8 (the plug-in's own text: a transport stream's service name, addresses,
// titles) and the Windows text forms: wide (UTF-16) text and the code pages. Each answers
// empty text for what it cannot convert.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring CodePageToWide(const char* text, UINT codePage) {
    const int length = text ? MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0) : 0;
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (!MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length))
        return std::wstring();
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

inline std::string WideToCodePage(const wchar_t* wide, UINT codePage) {
    const int length =
        wide ? WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr) : 0;
    if (length <= 1)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    if (!WideCharToMultiByte(codePage, 0, wide, -1, &text[0], length, nullptr, nullptr))
        return std::string();
    text.resize(static_cast<size_t>(length - 1));
    return text;
}

inline std::wstring Utf8ToWide(const char* utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

inline std::string WideToUtf8(const wchar_t* wide) {
    return WideToCodePage(wide, CP_UTF8);
}

inline std::string Utf8ToCodePage(const char* utf8, UINT codePage) {
    return WideToCodePage(Utf8ToWide(utf8).c_str(), codePage);
}

inline std::string CodePageToUtf8(const char* text, UINT codePage) {
    return WideToUtf8(CodePageToWide(text, codePage).c_str());
}
