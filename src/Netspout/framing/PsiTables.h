// The three tables a listener needs from a transport stream, read from a checked section: the
// programs of the PAT, the audio of one program's PMT, and the service names of the SDT.
#pragma once

#include "PsiSection.h"
#include "TsAudioKind.h"

#include <cstdint>

constexpr int PatTableId = 0x00;
constexpr int PmtTableId = 0x02;
constexpr int SdtActualTableId = 0x42;
constexpr int PatPid = 0x0000;
constexpr int SdtPid = 0x0011;

struct PatProgram {
    int programNumber;
    int pmtPid;
};

// The programs of one PAT section, program 0 (the network PID) left out; at most max of them.
// Answers how many were written.
int ReadPatPrograms(const PsiSection& section, PatProgram* programs, int max);

// What one program carries: the audio stream it is played by (its first MPEG audio stream,
// else its first AAC one), and which other audio it has.
struct PmtAudio {
    int playedPid;        // -1 when it has no audio the filter plays
    int playedStreamType; // 0x03, 0x04 (MPEG audio); 0x0F, 0x11 or 0x06 (AAC)
    TsAudioKind playedKind;
    // The audio kinds not played, in the order they first appear; no repeats.
    TsAudioKind others[8];
    int otherCount;
};

// False when the section is no PMT or its loops run past its end.
bool ReadPmtAudio(const PsiSection& section, PmtAudio* audio);

class ServiceNameSink {
public:
    // name: UTF-8, NUL-terminated, valid during the call.
    virtual void OnServiceName(int serviceId, const char* name) = 0;

protected:
    ~ServiceNameSink() = default;
};

// Each service name of one SDT section (the one of this stream) goes to sink.
void ReadSdtNames(const PsiSection& section, ServiceNameSink& sink);

// A service name's text (its first byte may choose the character table) as UTF-8 in out, at
// most size - 1 bytes and a NUL: Latin-1 and UTF-8 as such, printable ASCII of the other
// tables, '?' for the rest; the control codes are left out.
void DvbTextToUtf8(const std::uint8_t* text, int n, char* out, int size);
