// netsh.exe stand-in for the installer test: appends its command line (UTF-8) to the file that
// LUMAPLAY_NETSH_LOG names, one line per call, and succeeds. The test puts it where setup
// looks for the system's netsh.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int, wchar_t**) {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"LUMAPLAY_NETSH_LOG", path, MAX_PATH) == 0)
        return 1;
    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, &text[0], size, nullptr, nullptr);
    FILE* log = _wfopen(path, L"ab");
    if (!log)
        return 1;
    fprintf(log, "%s\n", text.c_str());
    fclose(log);
    return 0;
}
