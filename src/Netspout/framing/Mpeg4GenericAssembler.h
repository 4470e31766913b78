// The AAC access units of RFC 3640 packets (mpeg4-generic, as ffmpeg's RTP muxer sends AAC):
// each payload is an AU header section (a 16-bit length in bits, then per unit its size and
// index, and whatever else the fmtp configured), perhaps auxiliary data, then the units one
// after another. A packet holds several whole units, or one fragment of a unit too long for
// it: the fragments share the unit's timestamp and size, and the last carries the marker bit.
// A unit whose fragments do not all come is dropped, nothing else. Every field is checked
// against the packet's bytes.
#pragma once

#include "AccessUnitList.h"
#include "Datagram.h"
#include "Mpeg4GenericFormat.h"
#include "RtpContinuity.h"

#include <cstdint>
#include <memory>

class Mpeg4GenericAssembler {
public:
    explicit Mpeg4GenericAssembler(const Mpeg4GenericFormat& format);
    Mpeg4GenericAssembler(const Mpeg4GenericAssembler&) = delete;
    Mpeg4GenericAssembler& operator=(const Mpeg4GenericAssembler&) = delete;

    // False when the buffers could not be allocated; nothing else may then be called.
    bool IsReady() const { return units.IsReady() && partial != nullptr; }

    // One RTP packet of the stream (of the payload type the description names). False, and
    // nothing taken, when it is no RTP packet, out of sequence (a duplicate, late, a stray) or
    // its AU header section breaks its bytes. Units() are the whole units it completes, until
    // the next call.
    bool Push(const Datagram& datagram);
    const AccessUnitList& Units() const { return units; }
    // Units dropped for a fragment that did not come.
    long DroppedUnits() const { return droppedUnits; }
    void Reset();

private:
    struct Header {
        int size;
    };
    // The AU headers of a payload into headers (count), the units' bytes behind them at *data.
    bool ReadHeaders(const std::uint8_t* payload, int length, int* count, const std::uint8_t** data,
                     int* dataLength);
    void Fragment(const RtpHeader& rtp, int size, const std::uint8_t* data, int length);
    void DropPartial();

    const Mpeg4GenericFormat format;
    RtpContinuity continuity;
    AccessUnitList units;
    Header headers[AccessUnitList::MaxUnits];
    // The fragmented unit under way: its timestamp, size and bytes so far.
    std::unique_ptr<std::uint8_t[]> partial;
    bool inUnit = false;
    std::uint32_t partialTimestamp = 0;
    // The timestamp of the unit dropped last, whose later fragments are passed over.
    bool dropped = false;
    std::uint32_t droppedTimestamp = 0;
    int partialSize = 0;
    int partialLength = 0;
    long droppedUnits = 0;
};
