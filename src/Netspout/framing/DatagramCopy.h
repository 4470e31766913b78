// A datagram's bytes kept past the receive buffer's next use: the reorder steps hold datagrams
// until their turn. Its room grows to the largest datagram it was given and is kept, so a
// steady stream allocates nothing once the first datagrams have come.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

class DatagramCopy {
public:
    DatagramCopy() = default;
    DatagramCopy(const DatagramCopy&) = delete;
    DatagramCopy& operator=(const DatagramCopy&) = delete;

    // False (and nothing kept) when the room could not be allocated.
    bool Assign(const std::uint8_t* data, int n) {
        if (n < 0)
            return false;
        if (n > room) {
            std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[n]);
            if (!grown) {
                length = 0;
                return false;
            }
            bytes = std::move(grown);
            room = n;
        }
        if (n > 0)
            std::memcpy(bytes.get(), data, n);
        length = n;
        return true;
    }
    const std::uint8_t* Data() const { return bytes.get(); }
    int Length() const { return length; }

private:
    std::unique_ptr<std::uint8_t[]> bytes;
    int room = 0;
    int length = 0;
};
