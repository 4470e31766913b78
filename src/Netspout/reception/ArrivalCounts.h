// The played sender's datagram counts and jitter as the status tells them: written by the
// receive worker after the datagrams it put in order, copied by the status calls from any
// thread. Atomics each: a reader may see one count a datagram ahead of another.
#pragma once

#include "DatagramOrder.h"
#include "IReceptionOptions.h"

#include <atomic>

class ArrivalCounts {
public:
    // The worker's.
    void Note(const DatagramCounts& counts);
    // Any thread.
    void CopyTo(ReceptionCounts* counts) const;

private:
    std::atomic<bool> counted{false};
    std::atomic<long> lost{0};
    std::atomic<long> reordered{0};
    std::atomic<long> duplicates{0};
    std::atomic<long> recovered{0};
    // Microseconds, -1 while there is none.
    std::atomic<long> jitterMicroseconds{-1};
};
