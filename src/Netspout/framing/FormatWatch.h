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

    // The stream's bytes begin with header (four bytes) from now on. A free-format stream is
    // not walked: its frames' lengths are not in their headers.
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
    // Passes the frame whose header held begins with.
    void PassFrame(int length);
    void Drop(int count);

    std::uint8_t current[4] = {};
    bool walking = false;
    // Whether held begins where the current frame ends (in step) or is being searched.
    bool inStep = false;
    // Bytes of the current frame still to pass before the next header.
    int skip = 0;
    // The bytes not judged yet, in order; heldBase: where held[0] lies in the current Feed's
    // bytes (negative while it lies in earlier ones).
    std::unique_ptr<std::uint8_t[]> held;
    int heldLength = 0;
    int heldBase = 0;
};
