// The network source filter's second custom interface: where and from whom its reception
// takes datagrams (the local interface, a source for a source-specific join), the watchdog
// that joins again after a silence, and the reception's status. IDatagramSource keeps the
// server and port; a source given here and one given as "S@G" to SetServer are the same one.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "ContractValues.h"

// {A41F6C3E-92D7-4B05-8E6A-3D17C5B9E024}: the layout with the PCM format and channels and the
// stream's format in the status (the one before them was {5C7E1A2D-3B84-4F69-9D21-6A0E8B47C3F5},
// the IPv4-only one {F3DB283C-ABFF-4DBD-A59B-BB0544325D1F}).
inline constexpr IID IID_IReceptionOptions = {
    0xa41f6c3e, 0x92d7, 0x4b05, {0x8e, 0x6a, 0x3d, 0x17, 0xc5, 0xb9, 0xe0, 0x24}};
// {78F40E3E-A63E-4388-8EAD-0F2E86EA0F65}
inline constexpr CLSID CLSID_NetworkPropertyPage = {
    0x78f40e3e, 0xa63e, 0x4388, {0x8e, 0xad, 0x0f, 0x2e, 0x86, 0xea, 0x0f, 0x65}};

// An address's or an interface's text and its terminator: dotted-decimal IPv4 ("192.0.2.1"),
// IPv6 (RFC 5952, "2001:db8::7", a zone as "%N"), an interface index or an adapter's name.
inline constexpr int ReceptionAddressSize = 64;
inline constexpr int DefaultWatchdogSeconds = 10;
inline constexpr int MaxWatchdogSeconds = 3600;
inline constexpr int MaxProgramNumber = 65535;
// A sender as "A.B.C.D:port" or "[2001:db8::7]:port" and its terminator.
inline constexpr int ReceptionSenderSize = 72;
// A transport stream's service name (UTF-8) and its terminator, cut to fit.
inline constexpr int ReceptionServiceSize = 64;
// A codec's name ("MPEG-1 Layer III", "HE-AAC v2") and its terminator.
inline constexpr int ReceptionCodecSize = 24;
// Room enough for any refusal's text (GetRefusal cuts a longer one at the size given).
inline constexpr int ReceptionRefusalSize = 256;
// A PCM format's text ("L24/48000/2") and its terminator.
inline constexpr int ReceptionFormatSize = 24;
// The highest PCM channel that can be chosen (SetPcmChannels).
inline constexpr int MaxPcmChannelNumber = 64;
// A stream's format as the status tells it ("L24 48 kHz 8 ch, channels 3 and 4") and its
// terminator.
inline constexpr int ReceptionStreamSize = 48;

struct ReceptionOptions {
    // The local interface to join on: one of its addresses (of either family), its interface
    // index or its adapter name; "" joins on the interface the platform routes the group to.
    char interfaceAddress[ReceptionAddressSize];
    // The only sender taken, an address of the group's family; "" takes every sender of the
    // group. Only with a multicast group.
    char source[ReceptionAddressSize];
    // Seconds without a datagram after which the reception leaves and joins again (and again
    // every as many seconds while the silence lasts); 0 never.
    int watchdogSeconds;
    // The jitter reserve gathered before the stream plays (and again after it ran dry), in
    // milliseconds from MinLatencyMs to MaxLatencyMs; 0 for DefaultLatencyMs.
    int latencyMs;
    // The transport stream's program_number to play (1 to MaxProgramNumber); 0 plays the first
    // program with MPEG audio.
    int program;
};

inline constexpr int DefaultLatencyMs = Contract::defaultLatencyMs;
inline constexpr int MinLatencyMs = Contract::minLatencyMs;
inline constexpr int MaxLatencyMs = Contract::maxLatencyMs;

enum ReceptionJoin {
    ReceptionJoinNone = 0,           // no reception open, or a unicast one
    ReceptionJoinAnySource = 1,      // the group from every sender
    ReceptionJoinSourceSpecific = 2, // a source-specific join: the platform filters
    ReceptionJoinSourceChecked = 3,  // the platform refused it: any-source, source checked
};

struct ReceptionStatus {
    // Seconds since the last datagram taken, or -1 when none was taken since the reception
    // opened (or none is open).
    int secondsSinceDatagram;
    // Times the watchdog joined again since the reception opened.
    int rejoins;
    ReceptionJoin join;
    // The reception plays one sender: the one whose datagram revealed the stream ("" before).
    // When it has been silent for the watchdog's seconds (10 when the watchdog is off) and
    // another sends, the other one is played from then on.
    char sender[ReceptionSenderSize];
    // Datagrams of other senders (another address or port, or another RTP stream) since the
    // stream was detected: counted, never queued; and the last of those senders ("" none).
    int foreignDatagrams;
    char foreignSender[ReceptionSenderSize];
    // The local address of the adapter the last datagram taken came on, "" while none came or
    // where the platform cannot tell.
    char streamInterface[ReceptionAddressSize];
    // The packet queue: the refill mark in use (a short latency grows after underruns), the
    // stream time queued, the stream's average bit rate, and since the last pause or run the
    // packets dropped when it was full and the times it ran dry and refilled.
    int markMs;
    int queueLevelMs;
    int averageBitRate; // bits per second; 0 before a stream is detected, and while a variable
                        // rate has no settled average (about 3 s of its frames)
    int drops;
    int refills;
    // The output's drift correction in parts per million (positive: frames added): what the
    // plug-in last told the filter (SetOutputCorrection), 0 in a graph without it.
    int correctionPpm;
    // The service name of the transport stream played (UTF-8, from its SDT), "" when it has
    // none or the stream is no transport stream.
    char service[ReceptionServiceSize];
    // The stream played: its codec ("MPEG-1 Layer III", "AAC-LC", "HE-AAC", "HE-AAC v2"), and
    // the rate and channels it decodes to; "" and 0 before a stream is detected (and for PCM).
    char codec[ReceptionCodecSize];
    int codecRate;
    int codecChannels;
    // A PCM stream's format as it comes and the channels that play when not all of them
    // ("L24 48 kHz 2 ch", "L16 44.1 kHz 1 ch", "L24 48 kHz 8 ch, channels 3 and 4", "..., channel
    // 5"); "" before a stream is detected and for a stream of another kind.
    char stream[ReceptionStreamSize];
};

// What the played sender's datagrams showed of the network since the reception opened.
struct ReceptionCounts {
    // 1 when the stream's datagrams can be counted: RTP (by their sequence numbers) or bare
    // transport packets (by their audio stream's continuity counter); 0 for plain datagrams,
    // which carry nothing to count them by, and the counts below are then 0.
    int counted;
    // Datagrams that never came within the time the latency allows them (RTP: numbers skipped;
    // a transport stream: as many datagrams as its counter's gaps cover), that came after one
    // that follows them and were put back in order, that came twice (dropped), and that were
    // rebuilt from the stream's redundancy.
    long lost;
    long reordered;
    long duplicates;
    long recovered;
    // RTP's interarrival jitter in microseconds, on the 90 kHz timestamps; -1 when there is
    // none (plain datagrams, bare transport packets, or fewer than two packets yet).
    long jitterMicroseconds;
    // What the Pro-MPEG FEC sent beside an RTP transport stream repairs within the latency
    // (ReceptionFec): the lines whose FEC packets come soon enough after their media packets.
    int fec;
};

enum ReceptionFec {
    ReceptionFecAbsent = 0, // no FEC came (or the stream is no RTP transport stream)
    ReceptionFecNone = 1,   // FEC comes, but too late for the latency
    ReceptionFecRows = 2,
    ReceptionFecColumns = 3,
    ReceptionFecRowsAndColumns = 4,
};

// COM methods; every one answers E_POINTER for a null pointer.
struct IReceptionOptions : public IUnknown {
    // All the options at once, checked first: E_INVALIDARG (nothing changed) for an
    // interface that is no unicast address, index or name, a source that is no unicast
    // address of the group's family, a source without a multicast group, watchdog seconds outside
    // 0..MaxWatchdogSeconds, a latency other than 0 outside MinLatencyMs..MaxLatencyMs, or a
    // program outside 0..MaxProgramNumber; a latency applies at once. A new interface, source or
    // program reopens the reception when the output pin is not connected (S_OK) and waits for the
    // next open otherwise (S_FALSE), as SetServer does.
    virtual HRESULT STDMETHODCALLTYPE SetReceptionOptions(const ReceptionOptions* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReceptionOptions(ReceptionOptions* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReceptionStatus(ReceptionStatus* status) = 0;
    // Why the filter plays nothing, as a sentence without its full stop, at most size - 1
    // characters: what the open reception received and why it is not played ("received 40
    // datagrams from 192.0.2.7:5004, not MPEG audio", or with what the stream's framing found:
    // "...: transport stream: no MPEG audio (AC-3)", "...: RTP payload type 10: not MPEG audio"),
    // or why the last open failed ("port 10201 is in use by another program"). S_OK with the
    // text; S_FALSE and "" while there is nothing to tell (nothing received yet, or a stream
    // detected); E_INVALIDARG for a size below 1.
    virtual HRESULT STDMETHODCALLTYPE GetRefusal(char* text, int size) = 0;
    // The drift correction of the program that plays the filter's output (the plug-in), in
    // parts per million, for the status to show: GetReceptionStatus answers it as correctionPpm
    // until the next call (0 before any). S_OK; E_INVALIDARG outside -1000000..1000000. Any
    // thread.
    virtual HRESULT STDMETHODCALLTYPE SetOutputCorrection(int ppm) = 0;
    // The open reception's counts (all 0 and jitterMicroseconds -1 while none is open). S_OK.
    // Any thread.
    virtual HRESULT STDMETHODCALLTYPE GetReceptionCounts(ReceptionCounts* counts) = 0;
    // The PCM format of a dynamic RTP payload type, as the address option "?format=" writes it:
    // "ENCODING/RATE[/CHANNELS]" (L16, L24, PCMU or PCMA; 1000 to 384000 Hz; 1 to 64 channels,
    // one when none is given), "" for none. A dynamic type is then played as PCM of that format;
    // a stream of another format (a static type's own, a description's, MPEG audio) is refused
    // with the reason, never played as the name says. E_INVALIDARG (nothing changed) for another
    // text; a new format reopens the reception as a new program does (S_OK, or S_FALSE while the
    // output pin is connected).
    virtual HRESULT STDMETHODCALLTYPE SetPcmFormat(const char* format) = 0;
    // The format named, as SetPcmFormat takes it ("" for none), at most size - 1 characters;
    // E_INVALIDARG for a size below ReceptionFormatSize.
    virtual HRESULT STDMETHODCALLTYPE GetPcmFormat(char* format, int size) = 0;
    // The channels of a PCM stream that play, counted from 1 as the address option
    // "?channels=N,M" names them: first and second (two different ones), second 0 for first
    // alone (mono), both 0 for the default (all of a mono or stereo stream, else its first
    // two). A stream that lacks a channel chosen is refused with the reason. E_INVALIDARG
    // (nothing changed) outside 0..MaxPcmChannelNumber, for a second without a first, or for
    // one channel twice; reopens as SetPcmFormat does.
    virtual HRESULT STDMETHODCALLTYPE SetPcmChannels(int first, int second) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPcmChannels(int* first, int* second) = 0;
};

// The plug-in's export of its source's status, for a host that shows it (GetProcAddress):
// answers 1 and fills status while a graph is built, 0 otherwise. Called on the thread that
// calls the playback entries.
inline constexpr const char* ReceptionStatusExport = "lumaplayReceptionStatus";
using ReceptionStatusEntry = int(__cdecl*)(ReceptionStatus* status);
// The plug-in's export of why its last Play failed, as a sentence without its full stop
// ("nothing was received on port 10201 within about 2 s", a refusal of the source filter's,
// a bad address or option, the filters not registered, the port in use): copies at most
// size - 1 bytes and answers the whole length, 0 when the last Play did not fail; its text is
// UTF-8 from the plug-in's wide form, in the ANSI code page from its ANSI form.
// Called on the thread that calls the playback entries.
inline constexpr const char* PlayRefusalExport = "lumaplayPlayRefusal";
using PlayRefusalEntry = int(__cdecl*)(char* text, int size);
// The plug-in's export of its source's datagram counts (IReceptionOptions::GetReceptionCounts):
// answers 1 and fills counts while a graph is built, 0 otherwise. Called on the thread that
// calls the playback entries.
inline constexpr const char* ReceptionCountsExport = "lumaplayReceptionCounts";
using ReceptionCountsEntry = int(__cdecl*)(ReceptionCounts* counts);
