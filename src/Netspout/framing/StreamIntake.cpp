// Finding a stream's first confirmed frame header, and its framing.
#include "StreamIntake.h"

#include "MpegRtpPayload.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// How far back a candidate may wait for its successor: more than the longest frame.
constexpr int TailLimit = 4096;
// Datagrams of at least five bytes (shorter ones are not searched) fit so often in the tail.
constexpr int MaxStarts = TailLimit / 5 + 2;
// Datagrams shorter than this are not searched: a header needs four bytes after its start.
constexpr int MinSearched = 5;
// The most audio bytes one datagram gives: the assemblers hand on what they held as well.
constexpr int MaxAudioBytes = MaxDatagramSize + RtpMpegAssembler::MaxFrame;

// Where the first header after a free-format header lies, in [from, end); -1 for none.
int NextSync(const std::uint8_t* data, int from, int end) {
    for (int j = from; j + 4 <= end; ++j)
        if (IsFrameSync(data + j))
            return j;
    return -1;
}

} // namespace

StreamIntake::StreamIntake(int program)
    : window(new (std::nothrow) std::uint8_t[TailLimit + MaxAudioBytes]),
      starts(new (std::nothrow) int[MaxStarts]), ts(new (std::nothrow) TsDemux(program)),
      rtpFrames(new (std::nothrow) RtpMpegAssembler),
      pieces(new (std::nothrow) Piece[MaxStarts + 1]) {}

void StreamIntake::Reset() {
    ClearWindow();
    pieceCount = 0;
    ts->Reset();
    rtpFrames->Reset();
    rtpJudge.Reset();
    rtpPayloadType = -1;
    refusal[0] = '\0';
    watch.End();
    formatChangeAt = -1;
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
    const RtpHeader& rtp = datagram.rtp;
    const bool isRtp = datagram.IsRtpMedia();
    if (isRtp) {
        // A verdict is about one source: another one is judged afresh.
        if (rtpJudge.Verdict() != RtpVerdict::Undecided &&
            (rtp.ssrc != rtpJudge.Ssrc() || rtp.payloadType != rtpJudge.PayloadType()))
            rtpJudge.Reset();
        if (rtpJudge.Feed(datagram) == RtpVerdict::Refused)
            Refuse(rtpJudge.Reason());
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
        // A dynamic type is MPEG audio only once its shape held over several packets: until
        // then its packets are never searched as bytes, which would take the RTP headers for
        // audio.
        if (rtp.payloadType != RtpPayloadMpegAudio && rtpJudge.Verdict() != RtpVerdict::MpegAudio)
            return false;
        if (!Search(rtpFrames->Output(), rtpFrames->OutputLength(), StreamFraming::Rtp))
            return false;
        rtpPayloadType = rtp.payloadType;
        return true;
    }
    // A source whose payload was refused is not searched as bytes either.
    if (isRtp && rtpJudge.Verdict() == RtpVerdict::Refused && rtp.ssrc == rtpJudge.Ssrc() &&
        rtp.payloadType == rtpJudge.PayloadType())
        return false;
    // Bare transport packets may start anywhere in a datagram; once their alignment holds, the
    // datagram is no plain MPEG audio, whatever headers its bytes show. Nor is one of whole
    // packets while the alignment is being found again.
    ts->Push(data, n);
    if (ts->IsInSync() || IsWholeTsPackets(data, n))
        return DetectTransport(StreamFraming::TransportStream);
    return Search(data, n, StreamFraming::Raw);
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
    if (how != windowFraming) {
        ClearWindow();
        windowFraming = how;
    }
    if (n <= 0)
        return false;
    const Outcome outcome = DetectRaw(bytes, n < MaxAudioBytes ? n : MaxAudioBytes);
    // The layer check of DetectRaw: a confirmed header of a layer not played starts the search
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

StreamIntake::Verdict StreamIntake::JudgeInWindow(int at, int ownEnd, int nextStart,
                                                  int nextEnd) const {
    const std::uint8_t* candidate = window.get() + at;
    const int length = FrameLength(candidate);
    if (length < 0)
        return Refuted;
    if (length == 0) {
        // Free format: the next header, in this datagram or the next, must match it.
        const int limit = nextStart >= 0 ? nextEnd : ownEnd;
        const int next = NextSync(window.get(), at + 4, limit);
        if (next >= 0)
            return IsSameStream(candidate, window.get() + next) ? Confirmed : Refuted;
        return nextStart >= 0 ? Refuted : Open;
    }
    const int successor = at + length;
    const Verdict along = successor + 4 > windowLength                        ? Open
                          : IsSameStream(candidate, window.get() + successor) ? Confirmed
                                                                              : Refuted;
    if (along == Confirmed || successor + 4 <= ownEnd)
        return along;
    // The frame runs past its datagram: the next datagram may start with the next frame.
    if (nextStart >= 0 && IsSameStream(candidate, window.get() + nextStart))
        return Confirmed;
    return along;
}

StreamIntake::Outcome StreamIntake::DetectRaw(const std::uint8_t* data, int n) {
    std::memcpy(window.get() + windowLength, data, n);
    starts[startCount++] = windowLength;
    windowLength += n;
    int firstOpen = -1;
    for (int s = 0; s < startCount; ++s) {
        const int ownEnd = s + 1 < startCount ? starts[s + 1] : windowLength;
        const int nextStart = s + 1 < startCount ? starts[s + 1] : -1;
        const int nextEnd = s + 2 < startCount ? starts[s + 2] : windowLength;
        // The last four start positions of a datagram are never examined.
        for (int i = starts[s]; i + 4 < ownEnd; ++i) {
            if (!IsFrameSync(window.get() + i))
                continue;
            const Verdict verdict = JudgeInWindow(i, ownEnd, nextStart, nextEnd);
            if (verdict == Open && firstOpen < 0)
                firstOpen = i;
            if (verdict != Confirmed)
                continue;
            // A confirmed header that no decoder is given: the stream is not ours.
            if (!IsPlayableHeader(window.get() + i))
                return NotOurs;
            Found(window.get() + i, StreamFraming::Raw);
            AddPiece(window.get() + i, ownEnd - i);
            for (int k = s + 1; k < startCount; ++k)
                AddPiece(window.get() + starts[k],
                         (k + 1 < startCount ? starts[k + 1] : windowLength) - starts[k]);
            return Detected;
        }
    }
    KeepTail(firstOpen);
    return Undecided;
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
    framing = how;
}

void StreamIntake::AddPiece(const std::uint8_t* data, int length) {
    if (length > 0 && pieceCount <= MaxStarts)
        pieces[pieceCount++] = {data, length};
}

void StreamIntake::BeginFollowing() {
    watch.Begin(header);
    for (int i = 0; i < pieceCount; ++i)
        watch.Feed(pieces[i].data, pieces[i].length);
}

bool StreamIntake::Payload(const Datagram& datagram, const std::uint8_t** bytes, int* length) {
    formatChangeAt = -1;
    if (!FramingPayload(datagram, bytes, length))
        return false;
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
        if (!ts->PushRtp(datagram))
            return false;
        break;
    }
    *bytes = ts->Output();
    *length = ts->OutputLength();
    return true;
}
