// netsh.exe stand-in for the installer test: appends its command line (UTF-8) to the file that
// LUMAPLAY_NETSH_LOG names, one line per call, and succeeds. Asked to show rules, it writes the
// file that LUMAPLAY_NETSH_RULES names (a listing as netsh prints it), or nothing without one.
// The test puts it where setup looks for the system's netsh.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void ShowRules() {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"LUMAPLAY_NETSH_RULES", path, MAX_PATH) == 0)
        return;
    FILE* rules = _wfopen(path, L"rb");
    if (!rules)
        return;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, rules)) > 0)
        fwrite(block, 1, n, stdout);
    fclose(rules);
}

} // namespace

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
    if (std::wcsstr(line, L" show rule "))
        ShowRules();
    return 0;
}
