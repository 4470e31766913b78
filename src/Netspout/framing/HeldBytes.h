// The bytes a framer holds while a frame waits for its rest and for the header that confirms
// it: taken in as far as there is room, judged, and dropped from the front once judged.
#pragma once

#include <cstdint>
#include <cstring>

template <int Capacity> struct HeldBytes {
    std::uint8_t bytes[Capacity];
    int length = 0;

    // Takes n bytes in order, as many at a time as there is room for, calling walk() after each
    // take; walk must make room (Drop) whenever the bytes are full.
    template <class Walk> void Feed(const std::uint8_t* data, int n, Walk&& walk) {
        int at = 0;
        while (at < n) {
            const int take = n - at < Capacity - length ? n - at : Capacity - length;
            std::memcpy(bytes + length, data + at, take);
            length += take;
            at += take;
            walk();
        }
    }
    void Drop(int count) {
        std::memmove(bytes, bytes + count, length - count);
        length -= count;
    }
};
