// The AAC access units of RFC 6416 packets (MP4A-LATM, as ffmpeg sends AAC with -rtpflags
// latm): a payload is one or more whole AudioMuxElements, or a fragment of one, the marker bit
// on the packet that ends them. An element whose fragments do not all come is dropped, and as
// little else as the packets tell: where a stream fragments its elements, the packets after a
// loss are the rest of a broken element up to the next marker, unless the loss ate the end of
// an element and the next packet has a timestamp of its own (the next element's start). The
// elements of a packet are believed only when they end where its bytes end. The config comes
// from the description (cpresent=0) or inside the elements.
#pragma once

#include "AccessUnitList.h"
#include "Datagram.h"
#include "LatmElementReader.h"
#include "Mp4aLatmFormat.h"
#include "RtpContinuity.h"

#include <cstdint>
#include <memory>

class Mp4aLatmAssembler {
public:
    explicit Mp4aLatmAssembler(const Mp4aLatmFormat& format);
    Mp4aLatmAssembler(const Mp4aLatmAssembler&) = delete;
    Mp4aLatmAssembler& operator=(const Mp4aLatmAssembler&) = delete;

    // False when the buffers could not be allocated; nothing else may then be called.
    bool IsReady() const { return units.IsReady() && elements != nullptr && reader != nullptr; }

    // One RTP packet of the stream (of the payload type the description names). False, and
    // nothing taken, when it is no RTP packet or out of sequence (a duplicate, late, a stray).
    // Units() are the access units of the elements it completes, until the next call.
    bool Push(const Datagram& datagram);
    const AccessUnitList& Units() const { return units; }
    // The config in force (nullptr before one came), its changes, and why the stream's
    // config is refused ("LATM: several layers"; nullptr when it is not).
    const LatmMuxConfig* Config() const { return reader->Config(); }
    int ConfigChanges() const { return reader->ConfigChanges(); }
    const char* Refusal() const { return reader->Refusal(); }
    // Elements dropped for a fragment that did not come, or for breaking their own lengths.
    long DroppedElements() const { return droppedElements; }
    void Reset();

private:
    void ReadElements();

    const Mp4aLatmFormat format;
    RtpContinuity continuity;
    AccessUnitList units;
    // The bytes of the elements under way, from the packet after a marker on.
    std::unique_ptr<std::uint8_t[]> elements;
    int elementsLength = 0;
    // The last packet's timestamp and marker; whether a packet without the marker came (the
    // stream fragments its elements); whether the rest of a broken element is being passed
    // over, up to its marker.
    std::uint32_t lastTimestamp = 0;
    bool lastMarker = true;
    bool fragmenting = false;
    bool passing = false;
    std::unique_ptr<LatmElementReader> reader;
    long droppedElements = 0;
};
