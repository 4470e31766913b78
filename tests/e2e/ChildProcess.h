// A tool run as a child process of the test, with its output captured in a file and every
// wait bounded.
#pragma once

#include <windows.h>

#include <string>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts commandLine with stdout and stderr written to outputPath (when not empty).
    bool Start(const std::string& commandLine, const std::string& outputPath = "");
    // The exit code, or -1 when the process had not ended after timeoutMs (it is then ended).
    int Wait(int timeoutMs);
    bool Running() const;

private:
    PROCESS_INFORMATION info = {};
};

// A file name of the test's own, in the temporary folder.
std::string TempPath(const std::string& name);

// A tool run to its end with its output captured in TempPath(outputName), which is read and
// then deleted.
struct ToolRun {
    bool started = false;
    int code = -1; // as ChildProcess::Wait answers it
    std::string output;
};
ToolRun RunToEnd(const std::string& commandLine, const std::string& outputName, int timeoutMs);
