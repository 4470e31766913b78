// Fragments put back together up to the marker, then read element by element.
#include "Mp4aLatmAssembler.h"

#include <cstring>
#include <new>

Mp4aLatmAssembler::Mp4aLatmAssembler(const Mp4aLatmFormat& format)
    : format(format), units(MaxDatagramSize),
      elements(new (std::nothrow) std::uint8_t[MaxDatagramSize]),
      reader(new (std::nothrow) LatmElementReader) {
    if (reader && format.hasConfig)
        reader->SetConfig(format.config);
}

void Mp4aLatmAssembler::Reset() {
    continuity.Reset();
    units.Clear();
    elementsLength = 0;
    lastMarker = true;
    fragmenting = false;
    passing = false;
    reader->Reset();
    if (format.hasConfig)
        reader->SetConfig(format.config);
    droppedElements = 0;
}

bool Mp4aLatmAssembler::Push(const Datagram& datagram) {
    units.Clear();
    const RtpHeader& rtp = datagram.rtp;
    if (!datagram.isRtp || datagram.length > MaxDatagramSize)
        return false;
    const RtpArrival arrival = continuity.Admit(rtp.sequence);
    if (arrival == RtpArrival::Dropped)
        return false;
    if (arrival == RtpArrival::Broken) {
        // A loss breaks the element under way. In a stream of fragments, the packet after it
        // starts an element only when the loss ate the end of one and the timestamp moved on.
        if (elementsLength > 0)
            ++droppedElements;
        elementsLength = 0;
        passing = fragmenting && (lastMarker || rtp.timestamp == lastTimestamp);
    }
    lastTimestamp = rtp.timestamp;
    lastMarker = rtp.marker;
    fragmenting = fragmenting || !rtp.marker;
    if (passing || rtp.payloadLength > MaxDatagramSize - elementsLength) {
        if (!passing)
            ++droppedElements;
        elementsLength = 0;
        passing = !rtp.marker;
        return true;
    }
    std::memcpy(elements.get() + elementsLength, datagram.RtpPayload(), rtp.payloadLength);
    elementsLength += rtp.payloadLength;
    if (rtp.marker) {
        ReadElements();
        elementsLength = 0;
    }
    return true;
}

void Mp4aLatmAssembler::ReadElements() {
    int at = 0;
    while (at < elementsLength) {
        const auto outcome =
            reader->Read(elements.get() + at, elementsLength - at, format.muxConfigPresent);
        if (outcome != LatmElementReader::Outcome::Units) {
            // Bytes that are no element (a fragment whose start was lost reads so), or elements
            // that wait for a config: none of the packet's units is believed.
            if (outcome == LatmElementReader::Outcome::Malformed)
                ++droppedElements;
            units.Clear();
            return;
        }
        for (int i = 0; i < reader->UnitCount(); ++i)
            units.Add(reader->UnitData(i), reader->UnitLength(i));
        at += reader->Used();
    }
}
