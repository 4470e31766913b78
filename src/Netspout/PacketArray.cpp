// PacketArray storage rules.
#include "PacketArray.h"

#include "Packet.h"

#include <algorithm>
#include <new>

PacketArray::PacketArray() {
    items = new (std::nothrow) Packet*[InitialCapacity];
    if (items)
        capacity = InitialCapacity;
}

PacketArray::~PacketArray() {
    if (ownsItems) {
        while (count > 0)
            delete RemoveAt(0);
    }
    delete[] items;
    items = nullptr;
    count = 0;
    capacity = 0;
}

bool PacketArray::Reallocate(int newCapacity) {
    Packet** storage = new (std::nothrow) Packet*[newCapacity];
    if (!storage)
        return false;
    std::copy(items, items + count, storage);
    delete[] items;
    items = storage;
    capacity = newCapacity;
    return true;
}

bool PacketArray::Append(Packet* packet) {
    if (count == capacity) {
        const int grown = capacity > 0 ? capacity + capacity / 4 : InitialCapacity;
        if (!Reallocate(grown))
            return false;
    }
    items[count++] = packet;
    return true;
}

Packet* PacketArray::RemoveAt(int index) {
    if (index < 0 || index >= count)
        return nullptr;
    Packet* removed = items[index];
    std::copy(items + index + 1, items + count, items + index);
    --count;
    // A failed shrink keeps the larger storage, which still holds every entry.
    Reallocate(std::max(count, MinimumCapacity));
    return removed;
}

bool PacketArray::Remove(Packet* packet) {
    for (int i = 0; i < count; ++i) {
        if (items[i] == packet) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}
