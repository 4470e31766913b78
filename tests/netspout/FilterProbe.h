// White-box access to the source filter: its receiver state and operations and its pin, on an
// object made directly (no registration needed). Made with one reference; ComPtr releases it.
#pragma once

#include "DatagramSourceFilter.h"
#include "DatagramOutputPin.h"
#include "StreamFormat.h"
#include "Packet.h"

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
    using DatagramSourceFilter::IsMulticastAddress;
    using DatagramSourceFilter::OpenReception;
    using DatagramSourceFilter::OutputPin;

    DatagramOutputPin* Pin() { return OutputPin(); }
    SOCKET Socket() const { return socket; }
    const ip_mreq& Membership() const { return membership; }
    bool QueueingEnabled() const { return queueingEnabled; }
    // Stores address and port as SetServer would, without opening anything.
    void Configure(const char* address, int port) {
        lstrcpynA(addressText, address, AddressSize);
        this->port = port;
    }
    // The filter as it is when its pin could not be allocated.
    void DropPin() { delete OutputPin(); }

    // Takes every queued packet out (the queue answers at once while it holds any).
    std::vector<std::vector<uint8_t>> DrainQueue() {
        std::vector<std::vector<uint8_t>> out;
        while (Pin()->GetBufferedCount() > 0) {
            Packet* p = nullptr;
            if (Pin()->TakePacket(&p) != S_OK || !p)
                break;
            std::vector<uint8_t> bytes(p->GetByteCount());
            p->CopyTo(bytes.data());
            delete p;
            out.push_back(bytes);
        }
        return out;
    }

private:
    explicit FilterProbe(HRESULT* phr) : DatagramSourceFilter(nullptr, phr) {}
};
