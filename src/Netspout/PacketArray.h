// A growable array of packet pointers, oldest first: grows by a quarter when full and, after
// every removal, shrinks to the count (never below 64 entries).
#pragma once

#include <windows.h>

class Packet;

class PacketArray {
public:
    PacketArray();
    // Frees every packet still held when it owns them.
    virtual ~PacketArray();
    PacketArray(const PacketArray&) = delete;
    PacketArray& operator=(const PacketArray&) = delete;

    // False when the storage cannot grow; the packet is then not stored (still the caller's).
    bool Append(Packet* packet);
    // Takes the entry out and hands it to the caller; null when index is out of range.
    Packet* RemoveAt(int index);
    // Takes out the first occurrence of packet; false when it is absent.
    bool Remove(Packet* packet);

    Packet* At(int index) const { return index >= 0 && index < count ? items[index] : nullptr; }
    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }

    static constexpr int InitialCapacity = 512;
    static constexpr int MinimumCapacity = 64;

private:
    // Moves the entries into storage of exactly newCapacity entries; false when out of memory.
    bool Reallocate(int newCapacity);

    Packet** items = nullptr;
    int count = 0;
    int capacity = 0;
    bool ownsItems = true;
};
