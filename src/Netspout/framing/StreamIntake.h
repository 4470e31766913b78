// What one reception makes of its datagrams, before and after the stream is found: the framing
// each datagram reads as (plain MPEG audio bytes, RTP MPEG audio of payload type 14 or a dynamic
// type, a transport stream bare or in RTP, PCM in RTP under a static type or a dynamic one whose
// format a description or the listener names, AAC in RTP that a description names), the search
// for a frame header (MPEG audio, ADTS, or in a LATM transport stream a LOAS element) that the
// next header confirms in the audio bytes that framing gives, and, after detection, which bytes
// of each datagram go to the queue. Plain code on bytes, no COM, so it can be exercised
// outside Windows as well.
#pragma once

#include "AacStream.h"
#include "Datagram.h"
#include "DescribedFraming.h"
#include "FormatWatch.h"
#include "LoasAccessUnits.h"
#include "MpegHeader.h"
#include "PcmPayloadType.h"
#include "RtpAacUnits.h"
#include "RtpMpegAssembler.h"
#include "RtpPcmSamples.h"
#include "RtpShapeJudge.h"
#include "TsDemux.h"

#include <memory>

enum class StreamFraming { Raw, Rtp, TransportStream, RtpTransportStream, RtpPcm, RtpAac };

class StreamIntake {
public:
    // program: the transport stream's program to play; 0 for the first with MPEG audio.
    // described: the framing a session description names; the datagrams are then read in that
    // framing alone, and a dynamic payload type needs no judging by its shape.
    explicit StreamIntake(int program = 0, DescribedFraming described = {});
    StreamIntake(const StreamIntake&) = delete;
    StreamIntake& operator=(const StreamIntake&) = delete;

    // Before the first datagram: the PCM format the listener names for a dynamic payload type
    // ("?format="). The dynamic types are then played as PCM of it, without judging their shape;
    // a static type or a described one that is of another format is refused, as is a stream
    // that is not RTP: the name overrides nothing.
    void NamePcmFormat(const PcmFormat& format);
    // Before the first datagram: the channels of a PCM stream that play (?channels=); by
    // default a stream of more than two plays its first two. A stream that lacks a channel
    // chosen is refused.
    void ChoosePcmChannels(const PcmChannelChoice& choice) { pcmChannels = choice; }

    // False when the buffers could not be allocated; nothing else may then be called.
    bool IsReady() const {
        return window && starts && pieces && ts && ts->IsReady() && rtpFrames &&
               rtpFrames->IsReady() && judged && pcmPackets.IsReady() && watch.IsReady() && loas &&
               loas->IsReady() && (!rtpAac || rtpAac->IsReady());
    }

    // Before detection: one datagram. True when it reveals the stream; then Header() is the
    // confirmed header (of a playable layer; for RtpPcm, Pcm() is the format instead),
    // Framing() the framing, and the pieces are the
    // stream's bytes from that header on, in order (each may be longer than a packet). They stay
    // valid until the next call, and those of the current datagram only while its bytes do.
    bool Detect(const Datagram& datagram);
    const std::uint8_t* Header() const { return header; }
    // Whether the detected stream is AAC, and its carriage and config; Header() then means
    // nothing. ADTS (frames whose next header confirmed the first) is handed on as it came,
    // headers and all; LATM in LOAS (in a transport stream of its stream type, an element that
    // carries its config and the next sync at its end) as raw access units: the pieces of the
    // detection and of every Payload are then one unit each, the bytes Payload answers all of
    // them. So is AAC in RTP, which a session description names (RtpAac): the units of its
    // shape's packets, in sequence, with the description's config or the first in band.
    bool IsAac() const { return aacDetected; }
    const AacStream& Aac() const { return aac; }
    // The PCM stream's format once RtpPcm was detected, as it plays (its bytes are handed on as
    // little-endian samples, PlayedSampleBytes, of the channels that play) and as it comes.
    const PcmFormat& Pcm() const { return pcmPackets.Played(); }
    const PcmFormat& PcmStream() const { return pcmPackets.Stream(); }
    // The PCM stream as the status tells it (RtpPcmSamples::Describe).
    void DescribePcm(char* text, int size) const { pcmPackets.Describe(text, size); }
    // The frames of silence played in place of lost PCM packets.
    long PcmSilentFrames() const { return pcmPackets.SilentFrames(); }
    StreamFraming Framing() const { return framing; }
    int PieceCount() const { return pieceCount; }
    const std::uint8_t* PieceData(int i) const { return pieces[i].data; }
    int PieceLength(int i) const { return pieces[i].length; }

    // Once Detect answered true: the frame headers of the stream are walked from the detected
    // one on, through the detected pieces and then through what Payload hands on.
    void BeginFollowing();

    // After detection: the bytes of one datagram that belong to the stream. False when the
    // datagram is to be skipped (an RTP reception: not RTP MPEG audio, or out of sequence: a
    // duplicate, a late packet or a stray). length may come out 0. The bytes stay valid until
    // the next call, and only while the datagram's do. The bytes are never changed by the walk
    // of their headers.
    bool Payload(const Datagram& datagram, const std::uint8_t** bytes, int* length);
    // After a Payload that answered true: where in its bytes a confirmed header of another
    // sample rate, channel count or layer begins (0 when it began in the bytes before), -1 when
    // the format is unchanged. Header() is then the new format's header.
    int FormatChangeAt() const { return formatChangeAt; }

    // Why the stream seen last was not taken ("transport stream: no MPEG audio (AC-3)", "RTP
    // payload type 10: not MPEG audio (L16 PCM)"); "" when nothing was refused, and again once
    // a stream is detected. These three are the feeding thread's, as the rest: another thread
    // reads a copy that the feeding thread makes.
    const char* Refusal() const { return refusal; }
    // The transport stream's service name (UTF-8, from its SDT); "" when there is none.
    const char* ServiceName() const { return ts->ServiceName(); }
    // The transport stream's audio PID once its program is chosen, -1 before (and for any other
    // framing).
    int TransportAudioPid() const { return ts->State() == TsState::Playing ? ts->AudioPid() : -1; }
    // The transport stream's audio packets that its continuity counter shows missing.
    long LostTransportPackets() const { return ts->LostPackets(); }

    // Forgets everything seen so far, as if the reception had just begun.
    void Reset();

    // After detection: whether the datagram alone is of the detected stream's kind (RTP MPEG
    // audio of its payload type, a transport stream in RTP, or plain bytes), so that another
    // sender may take the stream over.
    bool FitsFraming(const Datagram& datagram) const;
    // After detection: another sender (or a restarted one) takes the stream over, its RTP
    // packets numbered afresh and its transport stream's tables its own. The framing forgets
    // the earlier sender's numbering and tables, and with them a frame or transport packet it
    // had begun.
    void FollowSender();
    // What the datagram is put back in order by: before detection, by its own shape (RTP MPEG
    // audio or a transport stream in RTP by sequence, whole transport packets by continuity);
    // after detection, by the detected stream's framing, so that plain bytes that happen to
    // read as RTP are never held.
    DatagramOrdering OrderingOf(const Datagram& datagram) const;

private:
    enum Verdict { Open, Refuted, Confirmed };
    enum Outcome { Undecided, Detected, NotOurs };
    struct Piece {
        const std::uint8_t* data;
        int length;
    };

    // The stream's audio bytes of one datagram, searched in the framing they came in.
    bool Search(const std::uint8_t* bytes, int n, StreamFraming how);
    // Detection in the described framing.
    bool DetectDescribed(const Datagram& datagram);
    bool DetectPlain(const std::uint8_t* data, int n);
    bool DetectTransport(StreamFraming how);
    void UseFraming(StreamFraming how);
    bool Settle(Outcome outcome, StreamFraming how);
    // A dynamic payload type's packet, through the assembler: held while the judge decides,
    // searched with what was held once it says MPEG audio.
    bool JudgeDynamicType();
    void Hold(const std::uint8_t* audio, int length);
    bool SearchJudged();
    // A datagram's audio bytes into the window, then the search of every candidate in it.
    void Append(const std::uint8_t* data, int n);
    Outcome Examine();
    // How one kind of frame header is judged: MPEG audio's, ADTS's or a LOAS element's.
    struct FrameRule;
    static const FrameRule MpegFrames;
    static const FrameRule AdtsFrames;
    static const FrameRule LoasFrames;
    // The rule of a candidate that starts at window[i] (its header within the datagram that
    // ends at ownEnd); nullptr for none.
    const FrameRule* RuleAt(int i, int ownEnd) const;
    // A confirmed candidate at window[i], of datagram s: the stream from there on, or not ours,
    // or (an element whose config has not come) the search goes on.
    Outcome TakeStream(const FrameRule& rule, int i, int s);
    Outcome TakeLoas(int i);
    // The pieces of the stream from window[i] of datagram s on, as they came.
    void AddPiecesFrom(int i, int s);
    // The access units the LOAS bytes give as pieces.
    void UnitsAsPieces();
    // A described RTP AAC packet before detection; its units as pieces after.
    bool DetectRtpAac(const Datagram& datagram);
    bool RtpAacPayload(const Datagram& datagram, const std::uint8_t** bytes, int* length);
    Verdict JudgeInWindow(const FrameRule& rule, int at, int ownEnd, int nextStart) const;
    Verdict JudgeFreeFormat(int at) const;
    void KeepTail(int from);
    void ClearWindow();
    void Refuse(const char* reason);
    void Found(const std::uint8_t* at, StreamFraming how);
    // A confirmed ADTS header: false when its stream is not played.
    bool FoundAdts(const std::uint8_t* at);
    void AddPiece(const std::uint8_t* data, int length);
    // Detection with a format named: RTP packets alone, a dynamic type as that format.
    bool DetectNamed(const Datagram& datagram);
    // The refusal of a stream that is not of the named format: what it is, and the format named.
    void RefuseNamed(const char* what);
    // A PCM packet of format, once the judge or a description named it PCM.
    bool DetectPcm(const Datagram& datagram, const PcmFormat& format);
    // The samples of an RtpPcm packet in sequence: false for another type, a duplicate or a
    // late packet.
    bool PcmPayload(const Datagram& datagram, const std::uint8_t** bytes, int* length);
    // Payload's bytes as the framing gives them.
    bool FramingPayload(const Datagram& datagram, const std::uint8_t** bytes, int* length);

    // Audio bytes not yet ruled out: the tail of earlier datagrams from the first candidate
    // still waiting for its successor, then the current datagram's; starts holds where each
    // datagram's begin in it. All of one framing (windowFraming), so that bytes of two
    // framings never confirm each other.
    std::unique_ptr<std::uint8_t[]> window;
    StreamFraming windowFraming = StreamFraming::Raw;
    int windowLength = 0;
    std::unique_ptr<int[]> starts;
    int startCount = 0;

    // The framings, fed from the first datagram on so that they are in step at detection.
    std::unique_ptr<TsDemux> ts;
    std::unique_ptr<RtpMpegAssembler> rtpFrames;
    RtpShapeJudge rtpJudge;
    // A dynamic type's frames while the judge decides, as the assembler gave them packet by
    // packet (judgedEnds: where each packet's end), so that the stream starts at its first
    // frame and not at the verdict.
    static constexpr int MaxJudged = RtpShapeJudge::MaxUndecided + 1;
    std::unique_ptr<std::uint8_t[]> judged;
    int judgedLength = 0;
    int judgedEnds[MaxJudged] = {};
    int judgedCount = 0;
    // The detected RTP stream's payload type, and the one a transport stream in RTP comes
    // under.
    int rtpPayloadType = -1;
    const DescribedFraming described;
    const int tsPayloadType;
    char refusal[160] = {};

    // The format named for the dynamic types (hasNamedPcm).
    bool hasNamedPcm = false;
    PcmFormat namedPcm;
    // The channels of a PCM stream that play, and its packets' samples as they play.
    PcmChannelChoice pcmChannels;
    RtpPcmSamples pcmPackets;

    // The walk of the detected stream's headers, and what it found in the last Payload.
    FormatWatch watch;
    int formatChangeAt = -1;

    std::unique_ptr<Piece[]> pieces;
    int pieceCount = 0;
    std::uint8_t header[4] = {};
    bool aacDetected = false;
    AacStream aac;
    // A LATM stream's units, from its LOAS bytes.
    std::unique_ptr<LoasAccessUnits> loas;
    // The described RTP AAC stream's units; null unless the description names one.
    std::unique_ptr<RtpAacUnits> rtpAac;
    StreamFraming framing = StreamFraming::Raw;
    // Set by BeginFollowing: framing is the detected stream's.
    bool following = false;
};
