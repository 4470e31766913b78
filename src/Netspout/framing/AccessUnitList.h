// The access units an RTP packet completes, handed on from one buffer: their bytes one after
// another and where each begins. Bounded in bytes and in count; a unit that does not fit is
// refused.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

class AccessUnitList {
public:
    static constexpr int MaxUnits = 256;

    explicit AccessUnitList(int capacity)
        : bytes(new (std::nothrow) std::uint8_t[capacity]), capacity(capacity) {}
    bool IsReady() const { return bytes != nullptr; }

    void Clear() { count = 0; }
    // Copies a unit in; false when it does not fit.
    bool Add(const std::uint8_t* data, int length) {
        if (length < 0 || count == MaxUnits || length > capacity - End())
            return false;
        std::memcpy(bytes.get() + End(), data, length);
        starts[count + 1] = End() + length;
        ++count;
        return true;
    }
    int Count() const { return count; }
    const std::uint8_t* Data(int i) const { return bytes.get() + starts[i]; }
    int Length(int i) const { return starts[i + 1] - starts[i]; }

private:
    int End() const { return starts[count]; }

    std::unique_ptr<std::uint8_t[]> bytes;
    int capacity;
    int starts[MaxUnits + 1] = {};
    int count = 0;
};
