// The registered network source filter, created through COM on its own (no graph): it is
// emptied and set queueing before each burst, and its queue's counters are read after it.
#pragma once

// Winsock before anything that includes windows.h.
#include "DatagramSender.h"

#include "ComPtr.h"
#include "IDatagramSource.h"

#include <strmif.h>

#include <cstdint>
#include <string>
#include <vector>

class SourceProbe {
public:
    // Creates the filter, points it at host:port and waits until the stream is detected. The
    // burst sender reveals it: the filter takes only the sender whose datagram it detected.
    bool Open(const std::string& host, int port, std::string& error);
    // The queue's limit in packets, from the pin's media type (enumerating it also sets it).
    int QueueLimit();
    // Empties the queue (Stop) and starts queueing (Pause); false when either fails.
    bool Reset();
    // Waits until the queue's count holds still (within a bound) and reads both counters.
    void Settle(int& buffered, int& dropped);
    void Close();

private:
    ComPtr<IBaseFilter> filter;
    ComPtr<IDatagramSource> source;
};
