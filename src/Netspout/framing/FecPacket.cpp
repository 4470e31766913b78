// The FEC header read through a cursor, every field checked.
#include "FecPacket.h"

#include "ByteReader.h"
#include "RtpHeader.h"

namespace {

bool IsSide(int value) {
    return value >= MinFecSide && value <= MaxFecSide;
}

// The protected set a header names: a row of L, or a column of D packets L apart.
bool IsProtectedSet(FecLine line, int offset, int count) {
    if (line == FecLine::Row)
        return offset == 1 && IsSide(count);
    return IsSide(offset) && IsSide(count) && offset * count <= MaxFecCells;
}

} // namespace

bool ReadFecPacket(const std::uint8_t* data, int n, FecPacket* packet) {
    ByteReader reader(data, n);
    std::uint8_t first = 0, second = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0, ssrc = 0;
    if (!reader.Get8(&first) || !reader.Get8(&second) || !reader.Get16(&sequence) ||
        !reader.Get32(&timestamp) || !reader.Get32(&ssrc))
        return false;
    // The first byte's other bits and the marker are the protected packets' XOR, not this
    // packet's own: the FEC header always follows the fixed header.
    if ((first >> 6) != 2 || !IsDynamicPayloadType(second & 0x7F) || ssrc != 0)
        return false;
    FecPacket read = {};
    std::uint8_t typeByte = 0, maskHigh = 0, lineByte = 0, offset = 0, count = 0, extension = 0;
    std::uint16_t maskLow = 0;
    if (!reader.Get16(&read.snBase) || !reader.Get16(&read.lengthRecovery) ||
        !reader.Get8(&typeByte) || !reader.Get8(&maskHigh) || !reader.Get16(&maskLow) ||
        !reader.Get32(&read.timestampRecovery) || !reader.Get8(&lineByte) ||
        !reader.Get8(&offset) || !reader.Get8(&count) || !reader.Get8(&extension))
        return false;
    // E set, no mask (the set is offset and count), no header extension, type 0 (XOR) and
    // index 0, no extended sequence bits.
    const bool xorOfOffsetAndCount = (typeByte & 0x80) && maskHigh == 0 && maskLow == 0 &&
                                     (lineByte & 0x80) == 0 && (lineByte & 0x3F) == 0 &&
                                     extension == 0;
    read.line = (lineByte & 0x40) ? FecLine::Row : FecLine::Column;
    if (!xorOfOffsetAndCount || !IsProtectedSet(read.line, offset, count) || reader.Left() <= 0)
        return false;
    read.offset = offset;
    read.count = count;
    read.headerBitsRecovery = first & 0x3F;
    read.markerRecovery = (second & 0x80) != 0;
    read.payloadTypeRecovery = typeByte & 0x7F;
    read.payload = reader.Here();
    read.payloadLength = reader.Left();
    *packet = read;
    return true;
}
