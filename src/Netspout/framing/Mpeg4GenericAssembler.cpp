// AU header sections read field by field, fragments put back together.
#include "Mpeg4GenericAssembler.h"

#include "BitReader.h"
#include "ByteReader.h"

#include <cstring>
#include <new>

namespace {

// The longest unit a 16-bit size can give.
constexpr int MaxUnit = 65535;

// Skips a flag and, when it is set, the field of bits behind it.
bool FlaggedField(BitReader& reader, int bits) {
    bool present = false;
    return bits == 0 || (reader.GetFlag(&present) && (!present || reader.Skip(bits)));
}

} // namespace

Mpeg4GenericAssembler::Mpeg4GenericAssembler(const Mpeg4GenericFormat& format)
    : format(format), units(MaxDatagramSize + MaxUnit),
      partial(new (std::nothrow) std::uint8_t[MaxUnit]) {}

void Mpeg4GenericAssembler::Reset() {
    continuity.Reset();
    units.Clear();
    inUnit = false;
    dropped = false;
    droppedUnits = 0;
}

bool Mpeg4GenericAssembler::ReadHeaders(const std::uint8_t* payload, int length, int* count,
                                        const std::uint8_t** data, int* dataLength) {
    ByteReader bytes(payload, length);
    std::uint16_t headerBits = 0;
    if (!bytes.Get16(&headerBits) || (headerBits + 7) / 8 > bytes.Left())
        return false;
    BitReader reader(bytes.Here(), (headerBits + 7) / 8);
    int n = 0;
    while (reader.Position() < headerBits) {
        std::uint32_t size = static_cast<std::uint32_t>(format.constantSize);
        const int index = n == 0 ? format.indexLength : format.indexDeltaLength;
        if (n == AccessUnitList::MaxUnits ||
            (format.sizeLength > 0 && !reader.Get(format.sizeLength, &size)) ||
            !reader.Skip(index) || !FlaggedField(reader, format.ctsDeltaLength) ||
            !FlaggedField(reader, format.dtsDeltaLength) ||
            !reader.Skip(format.randomAccessIndication ? 1 : 0) ||
            !reader.Skip(format.streamStateIndication) || reader.Position() > headerBits)
            return false;
        headers[n++].size = static_cast<int>(size);
    }
    bytes.Skip((headerBits + 7) / 8);
    if (format.auxiliaryDataSizeLength > 0) {
        // The auxiliary section: its size in bits, its data, padded to a byte.
        BitReader aux(bytes.Here(), bytes.Left());
        std::uint32_t auxBits = 0;
        if (!aux.Get(format.auxiliaryDataSizeLength, &auxBits) ||
            auxBits > static_cast<std::uint32_t>(aux.Left()) ||
            !aux.Skip(static_cast<int>(auxBits)) || !aux.AlignFrom(0) ||
            !bytes.Skip(aux.Position() / 8))
            return false;
    }
    *count = n;
    *data = bytes.Here();
    *dataLength = bytes.Left();
    return n > 0;
}

bool Mpeg4GenericAssembler::Push(const Datagram& datagram) {
    units.Clear();
    const RtpHeader& rtp = datagram.rtp;
    int count = 0, length = 0;
    const std::uint8_t* data = nullptr;
    if (!datagram.isRtp || datagram.length > MaxDatagramSize ||
        !ReadHeaders(datagram.RtpPayload(), rtp.payloadLength, &count, &data, &length))
        return false;
    const RtpArrival arrival = continuity.Admit(rtp.sequence);
    if (arrival == RtpArrival::Dropped)
        return false;
    if (arrival == RtpArrival::Broken)
        DropPartial();
    if (count == 1 && headers[0].size > length) {
        Fragment(rtp, headers[0].size, data, length);
        return true;
    }
    DropPartial();
    int at = 0;
    for (int i = 0; i < count; ++i) {
        // Units the packet's bytes end before are not there to hand on.
        if (headers[i].size > length - at)
            break;
        units.Add(data + at, headers[i].size);
        at += headers[i].size;
    }
    return true;
}

void Mpeg4GenericAssembler::Fragment(const RtpHeader& rtp, int size, const std::uint8_t* data,
                                     int length) {
    // A fragment of another unit than the one under way: that one lost its last fragment.
    if (inUnit && (rtp.timestamp != partialTimestamp || size != partialSize))
        DropPartial();
    if (!inUnit && dropped && rtp.timestamp == droppedTimestamp)
        return;
    if (!inUnit) {
        inUnit = true;
        partialTimestamp = rtp.timestamp;
        partialSize = size;
        partialLength = 0;
    }
    if (length > partialSize - partialLength) {
        DropPartial();
        return;
    }
    std::memcpy(partial.get() + partialLength, data, length);
    partialLength += length;
    if (partialLength == partialSize) {
        units.Add(partial.get(), partialLength);
        inUnit = false;
    } else if (rtp.marker) {
        // The last fragment came and the unit is short: one between was lost, or its first.
        DropPartial();
    }
}

void Mpeg4GenericAssembler::DropPartial() {
    if (!inUnit)
        return;
    ++droppedUnits;
    dropped = true;
    droppedTimestamp = partialTimestamp;
    inUnit = false;
}
