// A sender of the host system (ffmpeg, VLC, GStreamer) started from the test through Wine,
// which runs a Unix program when asked to start one. Its command runs in /bin/sh from a
// script of its own, as root or, for VLC (which refuses root), as nobody; the script records
// the exit status in a file, since Wine gives no handle on such a process.
#pragma once

#include <string>

class PeerSender {
public:
    // dir: a Unix folder of the test's own, readable by everyone.
    PeerSender(const std::string& dir, const std::string& name);
    // command: shell text, run in dir.
    bool Start(const std::string& command);
    // The exit status, or -1 when it has not ended after timeoutMs.
    int Wait(int timeoutMs);
    std::string Output() const;

private:
    std::string dir, name;
};

// The Unix path of a Wine path on the Z: drive ("Z:/a/b" or "Z:\a\b" gives "/a/b").
std::string UnixPath(const std::string& winePath);
// The Wine path of a Unix path.
std::string WinePath(const std::string& unixPath);
