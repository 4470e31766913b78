// Whole AudioMuxElements out of a LOAS stream's bytes (AudioSyncStream: an 11-bit sync 0x2B7 and
// a 13-bit length ahead of each element), however they came cut (transport stream packets,
// datagrams). The sync and length alone are little to go by, so an element is believed when
// the sync of the next one stands where its length ends, and, while the stream is being
// searched (at the start, after a lost datagram or garbage), the one after that too. Bytes
// between believed elements are passed over. The last element waits for the sync that confirms
// it.
#pragma once

#include "HeldBytes.h"

#include <cstdint>

constexpr int LoasHeaderSize = 3;
constexpr int MaxLoasElement = 8191;

inline bool IsLoasSync(const std::uint8_t* data) {
    return data[0] == 0x56 && (data[1] & 0xE0) == 0xE0;
}
// The element's length behind the three header bytes.
inline int LoasElementLength(const std::uint8_t* header) {
    return ((header[1] & 0x1F) << 8) | header[2];
}

class LoasFramer {
public:
    // Takes n bytes of the stream, in order; emit(element, length) is called for each element
    // (its AudioMuxElement, without the sync header) they confirm, its bytes valid during the
    // call.
    template <class Emit> void Push(const std::uint8_t* data, int n, Emit&& emit);
    // Forgets the bytes held: a new stream begins.
    void Reset() {
        held.length = 0;
        inStep = false;
    }
    int Held() const { return held.length; }
    long Skipped() const { return skipped; }

private:
    // An element, the next and the sync of the one after, from the start of the bytes held.
    static constexpr int Capacity = 3 * LoasHeaderSize + 2 * MaxLoasElement;

    // A candidate at p: 1 when the sync after it stands where its length ends (and, unless
    // p is where a believed element ended, the sync after that one too), 0 when not, -1 while
    // the bytes end before the judge.
    int Judge(int p, bool inStepAtP) const;
    template <class Emit> void Walk(Emit& emit);

    HeldBytes<Capacity> held;
    // Whether held begins where a believed element ended.
    bool inStep = false;
    long skipped = 0;
};

inline int LoasFramer::Judge(int p, bool inStepAtP) const {
    const int next = p + LoasHeaderSize + LoasElementLength(held.bytes + p);
    if (next + LoasHeaderSize > held.length)
        return -1;
    if (!IsLoasSync(held.bytes + next))
        return 0;
    if (inStepAtP)
        return 1;
    const int after = next + LoasHeaderSize + LoasElementLength(held.bytes + next);
    if (after + LoasHeaderSize > held.length)
        return -1;
    return IsLoasSync(held.bytes + after) ? 1 : 0;
}

template <class Emit> void LoasFramer::Push(const std::uint8_t* data, int n, Emit&& emit) {
    held.Feed(data, n, [&] { Walk(emit); });
}

template <class Emit> void LoasFramer::Walk(Emit& emit) {
    int at = 0;
    int kept = 0;                 // where the bytes not passed over begin
    int stepAt = inStep ? 0 : -1; // where the last believed element ended
    while (at + LoasHeaderSize <= held.length) {
        const int verdict = IsLoasSync(held.bytes + at) && LoasElementLength(held.bytes + at) > 0
                                ? Judge(at, at == stepAt)
                                : 0;
        if (verdict < 0)
            break;
        if (verdict == 0) {
            ++at;
            continue;
        }
        const int length = LoasElementLength(held.bytes + at);
        skipped += at - kept;
        emit(static_cast<const std::uint8_t*>(held.bytes + at + LoasHeaderSize), length);
        at += LoasHeaderSize + length;
        kept = stepAt = at;
    }
    // What lies from at on may yet start an element.
    skipped += at - kept;
    inStep = stepAt == at;
    held.Drop(at);
}
