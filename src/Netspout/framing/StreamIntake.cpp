// Finding a stream's first confirmed frame header, and its framing.
#include "StreamIntake.h"

#include "MpegRtpPayload.h"
#include "PcmFormatText.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// How far back a candidate may wait for its successors: more than two of the longest frames
// (a free-format candidate waits for two).
constexpr int TailLimit = 8192;
// Datagrams of at least five bytes (shorter ones are not searched) fit so often in the tail.
constexpr int MaxStarts = TailLimit / 5 + 2;
// Datagrams shorter than this are not searched: a header needs four bytes after its start.
constexpr int MinSearched = 5;
// The most audio bytes one datagram gives: the assemblers hand on what they held as well.
constexpr int MaxAudioBytes = MaxDatagramSize + RtpMpegAssembler::MaxFrame;

// The distances a free-format frame may have: more than a header and a few bytes, and no
// more than the assembler holds.
constexpr int MinFreeFrame = 16;
constexpr int MaxFreeFrame = RtpMpegAssembler::MaxFrame;

} // namespace

struct StreamIntake::FrameRule {
    int headerSize;
    // The bytes from a header to the next one: -1 for a header no stream has, 0 when the
    // header does not tell (free format).
    int (*length)(const std::uint8_t* header);
    bool (*same)(const std::uint8_t* header, const std::uint8_t* next);
};

const StreamIntake::FrameRule StreamIntake::MpegFrames = {4, FrameLength, IsSameStream};
const StreamIntake::FrameRule StreamIntake::AdtsFrames = {AdtsHeaderSize, AdtsFrameLength,
                                                          IsSameAdtsStream};

namespace {

// A LOAS element's length with its header; -1 for an empty one.
int LoasFrameLength(const std::uint8_t* header) {
    const int length = LoasElementLength(header);
    return length > 0 ? LoasHeaderSize + length : -1;
}

bool IsNextLoasElement(const std::uint8_t*, const std::uint8_t* next) {
    return IsLoasSync(next);
}

} // namespace

const StreamIntake::FrameRule StreamIntake::LoasFrames = {LoasHeaderSize, LoasFrameLength,
                                                          IsNextLoasElement};

StreamIntake::StreamIntake(int program, DescribedFraming described)
    : window(new (std::nothrow) std::uint8_t[TailLimit + MaxAudioBytes]),
      starts(new (std::nothrow) int[MaxStarts]), ts(new (std::nothrow) TsDemux(program)),
      rtpFrames(new (std::nothrow) RtpMpegAssembler),
      judged(new (std::nothrow) std::uint8_t[MaxAudioBytes]), described(described),
      tsPayloadType(described.kind == DescribedKind::RtpTransportStream
                        ? described.payloadType
                        : RtpPayloadTransportStream),
      pieces(new (std::nothrow) Piece[MaxStarts + 1]), loas(new (std::nothrow) LoasAccessUnits),
      rtpAac(described.kind == DescribedKind::RtpAacGeneric ||
                     described.kind == DescribedKind::RtpAacLatm
                 ? new (std::nothrow) RtpAacUnits(described)
                 : nullptr) {}

void StreamIntake::Reset() {
    ClearWindow();
    pieceCount = 0;
    ts->Reset();
    rtpFrames->Reset();
    rtpJudge.Reset();
    judgedCount = judgedLength = 0;
    rtpPayloadType = -1;
    pcmPackets.Restart();
    aacDetected = false;
    loas->Reset();
    if (rtpAac)
        rtpAac->Reset();
    refusal[0] = '\0';
    watch.End();
    formatChangeAt = -1;
    following = false;
}

void StreamIntake::NamePcmFormat(const PcmFormat& format) {
    hasNamedPcm = true;
    namedPcm = format;
    rtpJudge.TakeDynamicTypesAsPcm(true);
}

void StreamIntake::Refuse(const char* reason) {
    std::snprintf(refusal, sizeof refusal, "%s", reason);
}

void StreamIntake::ClearWindow() {
    windowLength = 0;
    startCount = 0;
}

bool StreamIntake::Detect(const Datagram& datagram) {
    pieceCount = 0;
    const std::uint8_t* data = datagram.data;
    const int n = datagram.length;
    // Datagrams too short to be searched are passed over as if they had not come.
    if (n < MinSearched || n > MaxDatagramSize)
        return false;
    if (described.kind != DescribedKind::Unknown)
        return DetectDescribed(datagram);
    if (hasNamedPcm)
        return DetectNamed(datagram);
    const RtpHeader& rtp = datagram.rtp;
    const bool isRtp = datagram.IsRtpMedia();
    if (isRtp) {
        // A verdict is about one source: another one is judged afresh.
        if (rtpJudge.Verdict() != RtpVerdict::Undecided &&
            (rtp.ssrc != rtpJudge.Ssrc() || rtp.payloadType != rtpJudge.PayloadType()))
            rtpJudge.Reset();
        const RtpVerdict verdict = rtpJudge.Feed(datagram);
        if (verdict == RtpVerdict::Refused)
            Refuse(rtpJudge.Reason());
        PcmFormat format;
        if (verdict == RtpVerdict::Pcm && StaticPcmFormat(rtp.payloadType, &format))
            return DetectPcm(datagram, format);
    }
    if (isRtp && rtp.payloadType == RtpPayloadTransportStream && rtp.payloadLength > 0 &&
        datagram.RtpPayload()[0] == TsSyncByte) {
        ts->PushRtp(datagram);
        if (ts->IsInSync())
            return DetectTransport(StreamFraming::RtpTransportStream);
        return Search(data, n, StreamFraming::Raw);
    }
    if (isRtp && IsMpegAudioPayloadType(rtp.payloadType) &&
        JudgeMpegPayload(datagram.RtpPayload(), rtp.payloadLength) != MpegPayloadShape::Other) {
        // Every packet goes through the assembler, so a frame under way at detection goes on.
        rtpFrames->Push(datagram);
        const bool found =
            rtp.payloadType == RtpPayloadMpegAudio
                ? Search(rtpFrames->Output(), rtpFrames->OutputLength(), StreamFraming::Rtp)
                : JudgeDynamicType();
        if (!found)
            return false;
        rtpPayloadType = rtp.payloadType;
        return true;
    }
    // A source whose payload was refused is not searched as bytes either.
    if (isRtp && rtpJudge.Verdict() == RtpVerdict::Refused && rtp.ssrc == rtpJudge.Ssrc() &&
        rtp.payloadType == rtpJudge.PayloadType())
        return false;
    return DetectPlain(data, n);
}

bool StreamIntake::DetectPlain(const std::uint8_t* data, int n) {
    // Bare transport packets may start anywhere in a datagram; once their alignment holds, the
    // datagram is no plain MPEG audio, whatever headers its bytes show. Nor is one of whole
    // packets while the alignment is being found again.
    ts->Push(data, n);
    if (ts->IsInSync() || IsWholeTsPackets(data, n))
        return DetectTransport(StreamFraming::TransportStream);
    return Search(data, n, StreamFraming::Raw);
}

bool StreamIntake::DetectDescribed(const Datagram& datagram) {
    if (described.kind == DescribedKind::Plain)
        return DetectPlain(datagram.data, datagram.length);
    // Only the described payload type is the stream; other packets are not searched at all.
    const RtpHeader& rtp = datagram.rtp;
    if (!datagram.IsRtpMedia() || rtp.payloadType != described.payloadType)
        return false;
    if (hasNamedPcm && (described.kind != DescribedKind::RtpPcm || described.pcm != namedPcm)) {
        char what[64];
        if (described.kind == DescribedKind::RtpPcm) {
            char text[PcmFormatTextSize];
            FormatPcmFormat(described.pcm, text);
            std::snprintf(what, sizeof what, "the description's payload type %d is %s",
                          rtp.payloadType, text);
        } else {
            std::snprintf(what, sizeof what, "the description's payload type %d is no PCM",
                          rtp.payloadType);
        }
        RefuseNamed(what);
        return false;
    }
    if (described.kind == DescribedKind::RtpPcm)
        return DetectPcm(datagram, described.pcm);
    if (rtpAac)
        return DetectRtpAac(datagram);
    if (described.kind == DescribedKind::RtpTransportStream) {
        if (!ts->PushRtp(datagram, tsPayloadType) || !ts->IsInSync())
            return false;
        return DetectTransport(StreamFraming::RtpTransportStream);
    }
    if (JudgeMpegPayload(datagram.RtpPayload(), rtp.payloadLength) == MpegPayloadShape::Other)
        return false;
    rtpFrames->Push(datagram);
    if (!Search(rtpFrames->Output(), rtpFrames->OutputLength(), StreamFraming::Rtp))
        return false;
    rtpPayloadType = rtp.payloadType;
    return true;
}

bool StreamIntake::DetectNamed(const Datagram& datagram) {
    if (!datagram.isRtp) {
        RefuseNamed("the stream is plain UDP");
        return false;
    }
    if (!datagram.IsRtpMedia())
        return false;
    const RtpHeader& rtp = datagram.rtp;
    if (rtpJudge.Verdict() != RtpVerdict::Undecided &&
        (rtp.ssrc != rtpJudge.Ssrc() || rtp.payloadType != rtpJudge.PayloadType()))
        rtpJudge.Reset();
    char what[64];
    PcmFormat own;
    switch (rtpJudge.Feed(datagram)) {
    case RtpVerdict::Undecided:
        return false;
    case RtpVerdict::Pcm:
        if (!StaticPcmFormat(rtp.payloadType, &own))
            return DetectPcm(datagram, namedPcm);
        if (own == namedPcm)
            return DetectPcm(datagram, own);
        char text[PcmFormatTextSize];
        FormatPcmFormat(own, text);
        std::snprintf(what, sizeof what, "RTP payload type %d is %s", rtp.payloadType, text);
        break;
    case RtpVerdict::MpegAudio:
        std::snprintf(what, sizeof what, "RTP payload type %d is MPEG audio", rtp.payloadType);
        break;
    case RtpVerdict::TransportStream:
        std::snprintf(what, sizeof what, "RTP payload type %d is a transport stream",
                      rtp.payloadType);
        break;
    case RtpVerdict::Refused:
        Refuse(rtpJudge.Reason());
        return false;
    }
    RefuseNamed(what);
    return false;
}

void StreamIntake::RefuseNamed(const char* what) {
    char named[PcmFormatTextSize];
    FormatPcmFormat(namedPcm, named);
    std::snprintf(refusal, sizeof refusal, "%s, not ?format=%s", what, named);
}

bool StreamIntake::DetectTransport(StreamFraming how) {
    if (ts->State() == TsState::Refused) {
        // Its tables are read again from the next PAT on: the sender may change what it sends.
        Refuse(ts->Reason());
        ts->Reset();
        return false;
    }
    return Search(ts->Output(), ts->OutputLength(), how);
}

bool StreamIntake::Search(const std::uint8_t* bytes, int n, StreamFraming how) {
    UseFraming(how);
    if (n <= 0)
        return false;
    Append(bytes, n < MaxAudioBytes ? n : MaxAudioBytes);
    return Settle(Examine(), how);
}

void StreamIntake::UseFraming(StreamFraming how) {
    if (how != windowFraming) {
        ClearWindow();
        windowFraming = how;
    }
}

bool StreamIntake::Settle(Outcome outcome, StreamFraming how) {
    // The layer check of Examine: a confirmed header of a layer not played starts the search
    // over, the framing's state stays.
    if (outcome == NotOurs) {
        ClearWindow();
        return false;
    }
    if (outcome != Detected)
        return false;
    framing = how;
    refusal[0] = '\0';
    return true;
}

bool StreamIntake::JudgeDynamicType() {
    // A dynamic type is MPEG audio only once its shape held over several packets: until then
    // what the assembler makes of its packets is not searched (another codec's payload may
    // look like frames for a packet or two), only kept for the verdict.
    const std::uint8_t* audio = rtpFrames->Output();
    const int length = rtpFrames->OutputLength();
    switch (rtpJudge.Verdict()) {
    case RtpVerdict::Undecided:
        // A run judged afresh (another source, a gap in the numbering) keeps only its own.
        if (rtpJudge.RunLength() <= 1)
            judgedCount = judgedLength = 0;
        Hold(audio, length);
        return false;
    case RtpVerdict::MpegAudio:
        if (judgedCount == 0)
            return Search(audio, length, StreamFraming::Rtp);
        Hold(audio, length);
        return SearchJudged();
    default:
        judgedCount = judgedLength = 0;
        return false;
    }
}

void StreamIntake::Hold(const std::uint8_t* audio, int length) {
    if (length <= 0)
        return;
    // The judge decides within MaxUndecided packets, whose frames seldom fill the window: a
    // run that would overflow it is kept from here on.
    if (judgedLength + length > MaxAudioBytes || judgedCount == MaxJudged)
        judgedCount = judgedLength = 0;
    std::memcpy(judged.get() + judgedLength, audio, length);
    judgedLength += length;
    judgedEnds[judgedCount++] = judgedLength;
}

bool StreamIntake::SearchJudged() {
    UseFraming(StreamFraming::Rtp);
    // Each packet's frames as a datagram of their own, so they are queued as they came.
    for (int i = 0, from = 0; i < judgedCount; from = judgedEnds[i++])
        Append(judged.get() + from, judgedEnds[i] - from);
    judgedCount = judgedLength = 0;
    return Settle(Examine(), StreamFraming::Rtp);
}

StreamIntake::Verdict StreamIntake::JudgeInWindow(const FrameRule& rule, int at, int ownEnd,
                                                  int nextStart) const {
    const std::uint8_t* candidate = window.get() + at;
    const int length = rule.length(candidate);
    if (length < 0)
        return Refuted;
    if (length == 0)
        return JudgeFreeFormat(at);
    const int successor = at + length;
    const Verdict along = successor + rule.headerSize > windowLength       ? Open
                          : rule.same(candidate, window.get() + successor) ? Confirmed
                                                                           : Refuted;
    if (along == Confirmed || successor + rule.headerSize <= ownEnd)
        return along;
    // The frame runs past its datagram: the next datagram may start with the next frame.
    if (nextStart >= 0 && nextStart + rule.headerSize <= windowLength &&
        rule.same(candidate, window.get() + nextStart))
        return Confirmed;
    return along;
}

StreamIntake::Verdict StreamIntake::JudgeFreeFormat(int at) const {
    // The length is not in the header: it is the distance to the next header of the stream,
    // and the header after that one at the same distance (padding aside) confirms it. A chance
    // header inside the frames of another stream seldom has two such successors.
    const std::uint8_t* candidate = window.get() + at;
    const int end = windowLength - 4;
    for (int next = at + MinFreeFrame; next <= at + MaxFreeFrame; ++next) {
        if (next > end)
            return Open;
        const std::uint8_t* successor = window.get() + next;
        if (!IsSameStream(candidate, successor))
            continue;
        const int after = next + (next - at) - PaddingBytes(candidate) + PaddingBytes(successor);
        if (after > end)
            return Open;
        if (IsSameStream(candidate, window.get() + after))
            return Confirmed;
    }
    return Refuted;
}

void StreamIntake::Append(const std::uint8_t* data, int n) {
    std::memcpy(window.get() + windowLength, data, n);
    starts[startCount++] = windowLength;
    windowLength += n;
}

StreamIntake::Outcome StreamIntake::Examine() {
    int firstOpen = -1;
    for (int s = 0; s < startCount; ++s) {
        const int ownEnd = s + 1 < startCount ? starts[s + 1] : windowLength;
        const int nextStart = s + 1 < startCount ? starts[s + 1] : -1;
        // The last four start positions of a datagram are never examined.
        for (int i = starts[s]; i + 4 < ownEnd; ++i) {
            const FrameRule* rule = RuleAt(i, ownEnd);
            if (!rule)
                continue;
            const Verdict verdict = JudgeInWindow(*rule, i, ownEnd, nextStart);
            if (verdict == Open && firstOpen < 0)
                firstOpen = i;
            if (verdict != Confirmed)
                continue;
            const Outcome taken = TakeStream(*rule, i, s);
            if (taken != Undecided)
                return taken;
        }
    }
    KeepTail(firstOpen);
    return Undecided;
}

const StreamIntake::FrameRule* StreamIntake::RuleAt(int i, int ownEnd) const {
    const std::uint8_t* at = window.get() + i;
    // An ADTS sync also reads as an MPEG audio sync of the reserved layer; its header is
    // longer, and one whose bytes run past the datagram waits for the next frame.
    if (IsAdtsSync(at))
        return i + AdtsHeaderSize <= ownEnd ? &AdtsFrames : nullptr;
    if (IsFrameSync(at))
        return &MpegFrames;
    // LOAS's sync is short: it is looked for only where the program map says LATM.
    const bool latm = (windowFraming == StreamFraming::TransportStream ||
                       windowFraming == StreamFraming::RtpTransportStream) &&
                      ts->AudioKind() == TsAudioKind::Latm;
    return latm && IsLoasSync(at) ? &LoasFrames : nullptr;
}

StreamIntake::Outcome StreamIntake::TakeStream(const FrameRule& rule, int i, int s) {
    if (&rule == &LoasFrames)
        return TakeLoas(i);
    const std::uint8_t* at = window.get() + i;
    const bool adts = &rule == &AdtsFrames;
    // A confirmed header that no decoder is given: the stream is not ours.
    if (adts ? !FoundAdts(at) : !IsPlayableHeader(at))
        return NotOurs;
    if (!adts)
        Found(at, StreamFraming::Raw);
    AddPiecesFrom(i, s);
    return Detected;
}

void StreamIntake::AddPiecesFrom(int i, int s) {
    const int ownEnd = s + 1 < startCount ? starts[s + 1] : windowLength;
    AddPiece(window.get() + i, ownEnd - i);
    for (int k = s + 1; k < startCount; ++k)
        AddPiece(window.get() + starts[k],
                 (k + 1 < startCount ? starts[k + 1] : windowLength) - starts[k]);
}

void StreamIntake::KeepTail(int from) {
    if (from < 0) {
        windowLength = 0;
        startCount = 0;
        return;
    }
    // Room for the next datagram behind the tail.
    if (windowLength - from > TailLimit)
        from = windowLength - TailLimit;
    std::memmove(window.get(), window.get() + from, windowLength - from);
    int kept = 0;
    starts[kept++] = 0;
    for (int s = 0; s < startCount; ++s)
        if (starts[s] > from && kept < MaxStarts - 1)
            starts[kept++] = starts[s] - from;
    startCount = kept;
    windowLength -= from;
}

void StreamIntake::Found(const std::uint8_t* at, StreamFraming how) {
    std::memcpy(header, at, 4);
    aacDetected = false;
    framing = how;
}

void StreamIntake::AddPiece(const std::uint8_t* data, int length) {
    if (length > 0 && pieceCount <= MaxStarts)
        pieces[pieceCount++] = {data, length};
}

bool StreamIntake::DetectPcm(const Datagram& datagram, const PcmFormat& format) {
    char why[96];
    if (!pcmPackets.Begin(format, pcmChannels, why, sizeof why)) {
        std::snprintf(refusal, sizeof refusal, "RTP payload type %d: %s", datagram.rtp.payloadType,
                      why);
        return false;
    }
    ClearWindow();
    std::memset(header, 0, sizeof header);
    aacDetected = false;
    framing = StreamFraming::RtpPcm;
    rtpPayloadType = datagram.rtp.payloadType;
    const std::uint8_t* bytes = nullptr;
    int length = 0;
    if (PcmPayload(datagram, &bytes, &length))
        AddPiece(bytes, length);
    refusal[0] = '\0';
    return true;
}

bool StreamIntake::PcmPayload(const Datagram& datagram, const std::uint8_t** bytes, int* length) {
    const RtpHeader& rtp = datagram.rtp;
    if (!datagram.IsRtpMedia() || rtp.payloadType != rtpPayloadType)
        return false;
    return pcmPackets.Take(rtp, datagram.RtpPayload(), rtp.payloadLength, bytes, length);
}

void StreamIntake::BeginFollowing() {
    following = true;
    // PCM has no frame headers to walk; an AAC stream's format is the one it was detected in.
    if (framing == StreamFraming::RtpPcm || aacDetected)
        return;
    watch.Begin(header);
    for (int i = 0; i < pieceCount; ++i)
        watch.Feed(pieces[i].data, pieces[i].length);
}

bool StreamIntake::Payload(const Datagram& datagram, const std::uint8_t** bytes, int* length) {
    formatChangeAt = -1;
    if (!FramingPayload(datagram, bytes, length))
        return false;
    if (framing == StreamFraming::RtpAac)
        return true;
    if (aacDetected && aac.carriage == AacCarriage::Raw) {
        loas->Push(*bytes, *length);
        UnitsAsPieces();
        *bytes = loas->Data();
        *length = loas->Length();
        return true;
    }
    if (framing == StreamFraming::RtpPcm || aacDetected)
        return true;
    formatChangeAt = watch.Feed(*bytes, *length);
    if (formatChangeAt >= 0)
        std::memcpy(header, watch.Header(), 4);
    return true;
}

bool StreamIntake::FramingPayload(const Datagram& datagram, const std::uint8_t** bytes,
                                  int* length) {
    switch (framing) {
    case StreamFraming::Raw:
        *bytes = datagram.data;
        *length = datagram.length;
        return true;
    case StreamFraming::Rtp:
        if (!datagram.isRtp || datagram.rtp.payloadType != rtpPayloadType ||
            !rtpFrames->Push(datagram))
            return false;
        *bytes = rtpFrames->Output();
        *length = rtpFrames->OutputLength();
        return true;
    case StreamFraming::TransportStream:
        ts->Push(datagram.data, datagram.length);
        break;
    case StreamFraming::RtpTransportStream:
        if (!ts->PushRtp(datagram, tsPayloadType))
            return false;
        break;
    case StreamFraming::RtpPcm:
        return PcmPayload(datagram, bytes, length);
    case StreamFraming::RtpAac:
        return RtpAacPayload(datagram, bytes, length);
    }
    *bytes = ts->Output();
    *length = ts->OutputLength();
    return true;
}
