// What the soak and fault tests ask of a plug-in that has played: the address it was given,
// the filter modules' idleness, and the decoded bytes placed against a reference decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string Address(const char* server, int port);

// "idle" when the module is loaded and its DllCanUnloadNow answers S_OK; otherwise what it is.
std::string ModuleState(const char* name);

// Little-endian 16-bit samples of the bytes written to the output.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes);
// mpg123's decode of a fixture ("s44_128.mp3" reads s44_128.raw).
std::vector<int16_t> ReferenceDecode(const char* fixture);

// The longest stretch of got that reproduces ref somewhere: placed in ref within a few LSB
// (the loop of a sender or a cut in the stream ends it), then measured sample by sample
// against ref with test::ComparePcm, all but its first two frames (the decoder settling).
struct Placement {
    bool found = false;
    long refStart = 0; // frame of ref where got's stretch begins
    int maxDiff = 0;
    size_t frames = 0; // length of the stretch
};
// Looks in got from frame `from` on, for a stretch of at most `frames` frames.
Placement PlaceStretch(const std::vector<int16_t>& got, const std::vector<int16_t>& ref,
                       int channels, long from, long frames);
