// holdfile load|open FILE FLAG: holds FILE the way another program would, loaded as a module
// (a player or graph editor that created a filter) or open without sharing writes, writes
// FLAG, and lets go when FLAG is deleted (after two minutes at the latest).
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4)
        return 2;
    HMODULE module = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (wcscmp(argv[1], L"load") == 0)
        module = LoadLibraryExW(argv[2], nullptr, 0);
    else
        file =
            CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!module && file == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE flag = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (flag == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(flag);
    for (int i = 0; i < 1200 && GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    if (module)
        FreeLibrary(module);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 0;
}
