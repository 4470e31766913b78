// Walks the frame headers of a detected stream's bytes, in order and across packet boundaries,
// for a change of format: a header of another sample rate, channel count or layer that the
// header after it confirms, as at detection, so that a chance sync in the audio data never
// counts. Plain code on bytes, no COM.
#pragma once

#include <cstdint>
#include <memory>

class FormatWatch {
public:
    FormatWatch();
    FormatWatch(const FormatWatch&) = delete;
    FormatWatch& operator=(const FormatWatch&) = delete;

    // False when the buffer could not be allocated; nothing else may then be called.
    bool IsReady() const { return held != nullptr; }

    // The stream's bytes begin with header (four bytes) from now on. A free-format stream's
    // frames are walked by the distance from one of its headers to the next, measured.
    void Begin(const std::uint8_t* header);
    // Nothing is walked until the next Begin.
    void End() { walking = false; }
    // The stream's next bytes. Answers where in them a confirmed header of another format
    // begins (0 when it began in bytes fed before), or -1 when the format is unchanged; the
    // new format's header is then Header().
    int Feed(const std::uint8_t* data, int length);
    const std::uint8_t* Header() const { return current; }

private:
    // Judges the held bytes: true and at (in the bytes of the current Feed, negative when in
    // earlier ones) for a confirmed header of another format.
    bool Walk(int* at);
    // The bytes from header (held's first, of the current stream) to the next header: the
    // header's frame length, or for free format the measured one; 0 while a free-format
    // length cannot be measured yet.
    int StepLength(const std::uint8_t* header);
    // A header at held[p] out of step: confirmed (its frame's length in length) when the next
    // header of its stream stands where its frame ends, and for free format the one after it
    // at the same distance; open while the bytes end before that.
    enum class Candidate { Confirmed, Refuted, Open };
    Candidate Judge(int p, int* length) const;
    // Passes the frame whose header held begins with.
    void PassFrame(int length);
    void Drop(int count);

    std::uint8_t current[4] = {};
    bool walking = false;
    // A free-format stream's frame length without padding, once measured (0 before).
    int freeLength = 0;
    // Whether held begins where the current frame ends (in step) or is being searched; while
    // searched, frameEnd says that held still begins where the last walked frame ended.
    bool inStep = false;
    bool frameEnd = false;
    // Bytes of the current frame still to pass before the next header.
    int skip = 0;
    // The bytes not judged yet, in order; heldBase: where held[0] lies in the current Feed's
    // bytes (negative while it lies in earlier ones).
    std::unique_ptr<std::uint8_t[]> held;
    int heldLength = 0;
    int heldBase = 0;
};
