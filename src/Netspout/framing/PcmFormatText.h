// PCM formats as text: the encoding names of RTP ("L16", "L24", "PCMU", "PCMA"), a format as a
// description's rtpmap and the address option "?format=" write it ("L24/48000/2"), and as a
// listener reads it ("L24 48 kHz 2 ch").
#pragma once

#include "PcmPayloadType.h"

#include <cstddef>

// The ranges a named format may have.
constexpr int MinPcmRate = 1000;
constexpr int MaxPcmRate = 384000;
constexpr int MaxPcmChannels = 64;
// "L24/48000/2" and its terminator, for the longest name, rate and channel count.
constexpr int PcmFormatTextSize = 24;

// The encoding an RTP encoding name stands for ("L16", "L24", "PCMU", "PCMA", in any case).
bool PcmEncodingNamed(const char* name, std::size_t length, PcmEncoding* encoding);
// The name as a description writes it.
const char* PcmEncodingName(PcmEncoding encoding);
// A format as a description's rtpmap and the address option give it: "NAME/RATE" or
// "NAME/RATE/CHANNELS" (one channel when none is given), the rate from MinPcmRate to
// MaxPcmRate and the channels from 1 to MaxPcmChannels, in decimal without sign or leading
// zero. False and format untouched for any other text.
bool ParsePcmFormat(const char* text, std::size_t length, PcmFormat* format);
// format as ParsePcmFormat reads it ("L24/48000/2") into text (PcmFormatTextSize bytes).
void FormatPcmFormat(const PcmFormat& format, char* text);
// format as a listener reads it ("L24 48 kHz 2 ch", "L16 44.1 kHz 1 ch") into text (size
// bytes, always terminated).
void DescribePcmFormat(const PcmFormat& format, char* text, std::size_t size);
