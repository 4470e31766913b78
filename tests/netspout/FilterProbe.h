// White-box access to the source filter: its reception's life and its pin's queue, on an
// object made directly (no registration needed). Made with one reference; ComPtr releases it.
#pragma once

#include "DatagramSourceFilter.h"
#include "DatagramOutputPin.h"
#include "QueueProbe.h"
#include "StreamFormat.h"
#include "Packet.h"

#include "BoundPorts.h"
#include "ComPtr.h"

#include <cstdint>
#include <vector>

class FilterProbe : public DatagramSourceFilter {
public:
    static ComPtr<FilterProbe> Create() {
        HRESULT hr = S_OK;
        auto* probe = new FilterProbe(&hr);
        probe->NonDelegatingAddRef();
        return ComPtr<FilterProbe>(probe);
    }

    using DatagramSourceFilter::CloseReception;
    using DatagramSourceFilter::HasReception;
    using DatagramSourceFilter::OpenReception;
    using DatagramSourceFilter::OutputPin;

    DatagramOutputPin* Pin() { return OutputPin(); }
    PlayoutQueue& Queue() { return QueueProbe::Of(*Pin()); }
    PlayoutStatus QueueStatus() { return Pin()->QueueStatus(); }
    // A reception is open and its port is bound, as the namespace's socket table shows.
    bool Listens() {
        char server[AddressSize];
        int port = 0;
        return HasReception() && SUCCEEDED(GetServer(server, &port)) &&
               IsUdpPortBound(port & 0xFFFF);
    }
    // The filter as it is when its pin could not be allocated.
    void DropPin() { delete OutputPin(); }

    // Takes every queued packet out (the queue answers at once while it holds any).
    std::vector<std::vector<uint8_t>> DrainQueue() {
        std::vector<std::vector<uint8_t>> out;
        while (QueueStatus().buffered > 0) {
            std::unique_ptr<Packet> p;
            if (Queue().Take(&p) != S_OK || !p)
                break;
            std::vector<uint8_t> bytes(p->GetByteCount());
            p->CopyTo(bytes.data());
            out.push_back(bytes);
        }
        return out;
    }

private:
    explicit FilterProbe(HRESULT* phr) : DatagramSourceFilter(nullptr, phr) {}
};
