// fileversion FILE: prints the FileVersion and ProductVersion texts of FILE's version record,
// as Windows' version API reads them.
#include <windows.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0)
        return 1;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, data.data()))
        return 1;
    const wchar_t* names[] = {L"\\StringFileInfo\\040904b0\\FileVersion",
                              L"\\StringFileInfo\\040904b0\\ProductVersion"};
    for (int i = 0; i < 2; ++i) {
        void* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), names[i], &text, &length) || !text)
            return 1;
        wprintf(L"%ls%ls", i ? L" " : L"", static_cast<const wchar_t*>(text));
    }
    wprintf(L"\n");
    return 0;
}
