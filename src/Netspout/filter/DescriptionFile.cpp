// Reading a session description file.
#include "DescriptionFile.h"

#include "Handles.h"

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
