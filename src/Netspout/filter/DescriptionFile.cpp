// Reading a session description file.
#include "DescriptionFile.h"

#include "Handles.h"
#include "HexDigit.h"
#include "SessionDescription.h"

#include <cwchar>
#include <cwctype>

bool IsDescriptionFileName(LPCOLESTR name) {
    const std::size_t n = std::wcslen(name);
    if (n < 4)
        return false;
    const wchar_t* tail = name + n - 4;
    return tail[0] == L'.' && std::towlower(tail[1]) == L's' && std::towlower(tail[2]) == L'd' &&
           std::towlower(tail[3]) == L'p';
}

bool IsAnnouncedName(LPCOLESTR name) {
    return std::wcsncmp(name, L"sap://", 6) == 0;
}

namespace {

constexpr wchar_t mediaChoice[] = L"?program=";

} // namespace

bool SplitMediaChoice(LPCOLESTR name, std::wstring* path, int* media) {
    *media = 0;
    const wchar_t* choice = std::wcsstr(name, mediaChoice);
    for (const wchar_t* later = choice; later; later = std::wcsstr(later + 1, mediaChoice))
        choice = later;
    if (!choice) {
        *path = name;
        return true;
    }
    path->assign(name, choice);
    const wchar_t* digits = choice + (sizeof mediaChoice / sizeof mediaChoice[0] - 1);
    int value = 0;
    const wchar_t* end = digits;
    for (; *end >= L'0' && *end <= L'9' && end - digits < 3; ++end)
        value = value * 10 + (*end - L'0');
    if (*end == L'/')
        ++end;
    if (end == digits || *end != L'\0' || value < 1 || value > Sdp::MaxMedia)
        return false;
    *media = value;
    return true;
}

bool IsNamedStream(LPCOLESTR name) {
    std::wstring path;
    int media = 0;
    SplitMediaChoice(name, &path, &media);
    return IsDescriptionFileName(path.c_str()) || IsAnnouncedName(path.c_str());
}

bool AnnouncedSessionName(LPCOLESTR name, char* text, int size) {
    char utf8[1024];
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name + 6, -1, utf8,
                                      sizeof utf8, nullptr, nullptr);
    if (n <= 1)
        return false;
    int length = n - 1;
    if (utf8[length - 1] == '/')
        --length;
    int used = 0;
    for (int i = 0; i < length; ++i) {
        char c = utf8[i];
        if (c == '%') {
            const int high = i + 2 < length ? HexDigit(utf8[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(utf8[i + 2]) : -1;
            if (low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (static_cast<unsigned char>(c) < 0x20 || used + 1 >= size)
            return false;
        text[used++] = c;
    }
    text[used] = '\0';
    return used > 0;
}

HRESULT ReadDescriptionFile(LPCOLESTR path, std::uint8_t* buffer, int size, int* length) {
    // A file that does not open is INVALID_HANDLE_VALUE, not the owner's null.
    const HANDLE opened = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    UniqueHandle file(opened);
    LARGE_INTEGER bytes = {};
    if (!GetFileSizeEx(file.Get(), &bytes))
        return HRESULT_FROM_WIN32(GetLastError());
    if (bytes.QuadPart > size)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer, static_cast<DWORD>(bytes.QuadPart), &read, nullptr))
        return HRESULT_FROM_WIN32(GetLastError());
    *length = static_cast<int>(read);
    return S_OK;
}
