// The one status line that the player rewrites in place while it plays.
#pragma once

#include "HostServices.h"

#include <windows.h>

#include <string>

struct StatusView {
    std::string address;
    StreamInfo info;
    int playedMs = 0;
    bool paused = false;
    int peakLeft = 0; // 0 to 32767
    int peakRight = 0;
    // The source's reception, from the plug-in's status export; shown when it is silent or
    // has joined again.
    bool hasReception = false;
    int secondsSinceDatagram = -1; // -1: nothing taken yet
    int rejoins = 0;
    // The source's queue: shown once it has a mark (the stream is detected).
    int queueLevelMs = 0;
    int markMs = 0;
    int drops = 0;
    int refills = 0;
    int correctionPpm = 0;
    // Datagrams of other senders than the one played, and the last of them.
    int foreignDatagrams = 0;
    std::string foreignSender;
    // A transport stream's service name, in UTF-8 as every text of the view; "" for none.
    std::string service;
    // The codec of the stream played ("AAC-LC", "MPEG-1 Layer III"); "" before it is known.
    std::string codec;
    // A PCM stream's format as the source tells it ("L24 48 kHz 2 ch"); "" for another kind.
    std::string stream;
    // The datagram counts (FormatReceptionCounts); "" for plain datagrams.
    std::string counts;
};

std::string FormatStatus(const StatusView& view);
// Fills the reception part of view from the plug-in's status export (nothing when the plug-in
// has none or plays nothing).
void ReadReceptionStatus(HMODULE plugin, StatusView& view);
// Why the plug-in's last Play failed, from its refusal export (in the module's text).
std::string PlayRefusalText(HMODULE plugin);
// A bar of width characters over -48 dB to 0 dB full scale.
std::string LevelBar(int peak, int width);

// Where the status line goes. On a console it is rewritten in place several times a second; into
// a file or a pipe, where every redraw would stay, it is a plain line every few seconds.
class StatusWriter {
public:
    StatusWriter();
    bool InPlace() const { return inPlace_; }
    DWORD PeriodMs() const;
    void Write(const std::string& line);
    // Ends a line drawn in place, so that what follows starts on a line of its own.
    void Finish();

private:
    bool inPlace_;
    size_t width_ = 0;
};

// Whether handle is a console's screen, not a file or a pipe.
bool IsConsoleHandle(HANDLE handle);
