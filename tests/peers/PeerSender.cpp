/*
 * Runs a Unix shell command from a Windows program under Wine and gets its result back through
 * files. Start writes a script, launches it and keeps no process handle; the script puts the
 * command's output in a log and its exit code in a status file. Wait polls for that status, and
 * Output reads the log.
 */
#include "PeerSender.h"

#include "ChildProcess.h"
#include "support.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

std::string UnixPath(const std::string& winePath) {
    // Drops a drive letter, so Z:\tmp\a becomes /tmp/a.
    std::string path = winePath.size() > 2 && winePath[1] == ':' ? winePath.substr(2) : winePath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string WinePath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

PeerSender::PeerSender(const std::string& dir, const std::string& name) : dir(dir), name(name) {}

bool PeerSender::Start(const std::string& command) {
    const std::string script = dir + "/" + name + ".sh";
    FILE* f = fopen(WinePath(script).c_str(), "wb");
    if (!f)
        return false;
    fprintf(f, "cd '%s' || exit 90\n( %s ) >'%s.log' 2>&1\necho $? >'%s.status'\n", dir.c_str(),
            command.c_str(), name.c_str(), name.c_str());
    fclose(f);
    // A status left by an earlier run would make Wait return at once with the old code.
    DeleteFileA(WinePath(dir + "/" + name + ".status").c_str());
    std::string line = "/bin/sh " + script;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return false;
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return true;
}

int PeerSender::Wait(int timeoutMs) {
    const std::string status = WinePath(dir + "/" + name + ".status");
    const DWORD start = GetTickCount();
    for (;;) {
        const std::string text = test::ReadTextFile(status);
        // echo ends the status with a newline, so a file without one is not complete yet.
        if (!text.empty() && text.back() == '\n')
            return atoi(text.c_str());
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs))
            return -1;
        Sleep(50);
    }
}

std::string PeerSender::Output() const {
    return test::ReadTextFile(WinePath(dir + "/" + name + ".log"));
}
