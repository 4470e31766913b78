// Finding a stream's first confirmed frame header, and its framing.
#include "StreamIntake.h"

#include "RtpFraming.h"

#include <cstring>
#include <new>

namespace {

// How far back a candidate may wait for its successor: more than the longest frame.
constexpr int TailLimit = 4096;
// Datagrams of at least five bytes (shorter ones are not searched) fit so often in the tail.
constexpr int MaxStarts = TailLimit / 5 + 2;
// Datagrams shorter than this are not searched: a header needs four bytes after its start.
constexpr int MinSearched = 5;

// Where the first header after a free-format header lies, in [from, end); -1 for none.
int NextSync(const BYTE* data, int from, int end) {
    for (int j = from; j + 4 <= end; ++j)
        if (IsFrameSync(data + j))
            return j;
    return -1;
}

} // namespace

StreamIntake::StreamIntake()
    : window(new (std::nothrow) BYTE[TailLimit + MaxDatagramSize]),
      starts(new (std::nothrow) int[MaxStarts]), held(new (std::nothrow) BYTE[MaxDatagramSize]),
      pieces(new (std::nothrow) Piece[MaxStarts + 1]) {}

void StreamIntake::Reset() {
    windowLength = 0;
    startCount = 0;
    rtpPending = false;
    heldLength = 0;
    pieceCount = 0;
}

bool StreamIntake::Detect(const BYTE* data, int n) {
    pieceCount = 0;
    // Datagrams too short to be searched are passed over as if they had not come.
    if (n < MinSearched || n > MaxDatagramSize)
        return false;
    // A transport stream is not ours, whatever audio headers its packets carry.
    if (IsTransportStream(data, n)) {
        Reset();
        return false;
    }
    Outcome outcome = Undecided;
    RtpMpegPacket rtp;
    if (ParseRtpMpeg(data, n, &rtp)) {
        const BYTE* payload = data + rtp.payloadOffset;
        if (IsTransportStream(payload, rtp.payloadLength)) {
            Reset();
            return false;
        }
        outcome = DetectRtp(payload, rtp.payloadLength, rtp.sequence);
    } else {
        rtpPending = false;
    }
    // A datagram that is not RTP MPEG audio, or whose payload does not start with a confirmed
    // header, is searched as plain bytes.
    if (outcome == Undecided)
        outcome = DetectRaw(data, n);
    if (outcome == NotOurs) {
        Reset();
        return false;
    }
    return outcome == Detected;
}

StreamIntake::Outcome StreamIntake::DetectRtp(const BYTE* payload, int m, WORD sequence) {
    if (rtpPending) {
        rtpPending = false;
        // The frame of the held payload goes on in this one, or the next frame starts it.
        const int length = FrameLength(header);
        bool confirmed = false;
        if (length == 0) {
            const int next = NextSync(payload, 0, m);
            confirmed = next >= 0 && IsSameStream(header, payload + next);
        } else {
            const int at = length - heldLength;
            confirmed = (at >= 0 && at + 4 <= m && IsSameStream(header, payload + at)) ||
                        (m >= 4 && IsSameStream(header, payload));
        }
        if (confirmed) {
            if (!IsPlayableHeader(header))
                return NotOurs;
            framing = StreamFraming::Rtp;
            lastSequence = sequence;
            AddPiece(held.get(), heldLength);
            AddPiece(payload, m);
            return Detected;
        }
    }
    if (m < MinSearched || !IsFrameSync(payload))
        return Undecided;
    const int length = FrameLength(payload);
    Verdict verdict = Refuted;
    if (length == 0) {
        const int next = NextSync(payload, 4, m);
        verdict = next < 0 ? Open : IsSameStream(payload, payload + next) ? Confirmed : Refuted;
    } else if (length > 0) {
        verdict = length + 4 > m                            ? Open
                  : IsSameStream(payload, payload + length) ? Confirmed
                                                            : Refuted;
    }
    if (verdict == Confirmed) {
        if (!IsPlayableHeader(payload))
            return NotOurs;
        std::memcpy(header, payload, 4);
        framing = StreamFraming::Rtp;
        lastSequence = sequence;
        AddPiece(payload, m);
        return Detected;
    }
    if (verdict == Open) {
        std::memcpy(header, payload, 4);
        std::memcpy(held.get(), payload, m);
        heldLength = m;
        rtpPending = true;
    }
    return Undecided;
}

StreamIntake::Verdict StreamIntake::JudgeInWindow(int at, int ownEnd, int nextStart,
                                                  int nextEnd) const {
    const BYTE* candidate = window.get() + at;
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

StreamIntake::Outcome StreamIntake::DetectRaw(const BYTE* data, int n) {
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

void StreamIntake::Found(const BYTE* at, StreamFraming how) {
    std::memcpy(header, at, 4);
    framing = how;
}

void StreamIntake::AddPiece(const BYTE* data, int length) {
    if (length > 0 && pieceCount <= MaxStarts)
        pieces[pieceCount++] = {data, length};
}

bool StreamIntake::Payload(const BYTE* data, int n, const BYTE** bytes, int* length) {
    if (framing == StreamFraming::Raw) {
        *bytes = data;
        *length = n;
        return true;
    }
    RtpMpegPacket rtp;
    if (!ParseRtpMpeg(data, n, &rtp) || !IsNewerSequence(rtp.sequence, lastSequence))
        return false;
    lastSequence = rtp.sequence;
    *bytes = data + rtp.payloadOffset;
    *length = rtp.payloadLength;
    return true;
}
