// What one reception makes of its datagrams, before and after the stream is found: the search
// for a frame header that the next header confirms, the framing (plain MPEG audio bytes or RTP)
// that the detecting datagram decides, and, after detection, which bytes of each datagram go to
// the queue. Plain code on bytes, no COM, so it can be exercised outside Windows as well.
#pragma once

#include "FrameHeader.h"

#include <memory>

enum class StreamFraming { Raw, Rtp };

class StreamIntake {
public:
    // The largest UDP payload over IPv4.
    static constexpr int MaxDatagramSize = 65507;

    StreamIntake();
    StreamIntake(const StreamIntake&) = delete;
    StreamIntake& operator=(const StreamIntake&) = delete;

    // False when the buffers could not be allocated; nothing else may then be called.
    bool IsReady() const { return window && held && starts && pieces; }

    // Before detection: one datagram of n bytes. True when it reveals the stream; then
    // Header() is the confirmed header (of a playable layer), Framing() the framing, and the pieces
    // are the stream's bytes from that header on, in order (each may be longer than a packet). They
    // stay valid until the next call, and those of the current datagram only while data does.
    bool Detect(const BYTE* data, int n);
    const BYTE* Header() const { return header; }
    StreamFraming Framing() const { return framing; }
    int PieceCount() const { return pieceCount; }
    const BYTE* PieceData(int i) const { return pieces[i].data; }
    int PieceLength(int i) const { return pieces[i].length; }

    // After detection: the bytes of one datagram that belong to the stream. False when the
    // datagram is to be skipped (an RTP reception: not RTP MPEG audio, or a duplicate or late
    // packet). length may come out 0.
    bool Payload(const BYTE* data, int n, const BYTE** bytes, int* length);

    // Forgets everything seen so far, as if the reception had just begun.
    void Reset();

private:
    enum Verdict { Open, Refuted, Confirmed };
    enum Outcome { Undecided, Detected, NotOurs };
    struct Piece {
        const BYTE* data;
        int length;
    };

    Outcome DetectRtp(const BYTE* payload, int m, WORD sequence);
    Outcome DetectRaw(const BYTE* data, int n);
    Verdict JudgeInWindow(int at, int ownEnd, int nextStart, int nextEnd) const;
    void KeepTail(int from);
    void Found(const BYTE* at, StreamFraming how);
    void AddPiece(const BYTE* data, int length);

    // Plain bytes not yet ruled out: the tail of earlier datagrams from the first candidate
    // still waiting for its successor, then the current datagram; starts holds where each
    // datagram begins in it.
    std::unique_ptr<BYTE[]> window;
    int windowLength = 0;
    std::unique_ptr<int[]> starts;
    int startCount = 0;

    // An RTP payload whose first header waits for the next packet to confirm it.
    std::unique_ptr<BYTE[]> held;
    int heldLength = 0;
    bool rtpPending = false;

    std::unique_ptr<Piece[]> pieces;
    int pieceCount = 0;
    BYTE header[4] = {};
    StreamFraming framing = StreamFraming::Raw;
    WORD lastSequence = 0;
};
