#include "ChildProcess.h"

#include "support.h"

#include <cstdio>

ChildProcess::~ChildProcess() {
    if (info.hProcess) {
        Wait(10000);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
}

bool ChildProcess::Start(const std::string& commandLine, const std::string& outputPath) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!outputPath.empty()) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE)
            return false;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    std::string mutableLine = commandLine;
    BOOL started = CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &info);
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    if (!started)
        info = {};
    return started;
}

int ChildProcess::Wait(int timeoutMs) {
    if (!info.hProcess)
        return -1;
    if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 99);
        WaitForSingleObject(info.hProcess, 5000);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<int>(code);
}

bool ChildProcess::Running() const {
    return info.hProcess && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
}

std::string TempPath(const std::string& name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "lumaplay-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

ToolRun RunToEnd(const std::string& commandLine, const std::string& outputName, int timeoutMs) {
    ToolRun run;
    const std::string path = TempPath(outputName);
    ChildProcess tool;
    run.started = tool.Start(commandLine, path);
    if (run.started)
        run.code = tool.Wait(timeoutMs);
    run.output = test::ReadTextFile(path);
    DeleteFileA(path.c_str());
    return run;
}
