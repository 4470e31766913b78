// The SAP header: version 1, the origin's address, the authentication data stepped over, the
// optional payload type (only application/sdp), then the payload.
#include "SapPacket.h"

#include "ByteReader.h"
#include "Inflater.h"

#include <cstring>

namespace {

constexpr std::uint8_t VersionMask = 0xE0;
constexpr std::uint8_t Version1 = 0x20;
constexpr std::uint8_t AddressIs6 = 0x10;
constexpr std::uint8_t IsDeletion = 0x04;
constexpr std::uint8_t IsEncrypted = 0x02;
constexpr std::uint8_t IsCompressed = 0x01;
const char sdpType[] = "application/sdp";

} // namespace

SapVerdict ReadSapPacket(const std::uint8_t* datagram, int n, std::uint8_t* buffer,
                         SapPacket* out) {
    ByteReader reader(datagram, n);
    std::uint8_t flags = 0, authWords = 0;
    std::uint16_t hash = 0;
    if (!reader.Get8(&flags) || !reader.Get8(&authWords) || !reader.Get16(&hash) ||
        (flags & VersionMask) != Version1)
        return SapVerdict::Malformed;
    SapPacket packet;
    packet.ip6 = (flags & AddressIs6) != 0;
    packet.hash = hash;
    const int originSize = packet.ip6 ? 16 : 4;
    if (reader.Left() < originSize)
        return SapVerdict::Malformed;
    std::memcpy(packet.origin, reader.Here(), originSize);
    if (!reader.Skip(originSize) || !reader.Skip(4 * authWords))
        return SapVerdict::Malformed;
    if (flags & IsEncrypted)
        return SapVerdict::Encrypted;
    const std::uint8_t* payload = reader.Here();
    int length = reader.Left();
    if (flags & IsCompressed) {
        int inflated = 0;
        const InflateResult result =
            InflateZlib(payload, length, buffer, SapMaxDescription, &inflated);
        if (result == InflateResult::TooLarge)
            return SapVerdict::Oversized;
        if (result != InflateResult::Done)
            return SapVerdict::Malformed;
        payload = buffer;
        length = inflated;
    }
    // The payload type is optional: a description begins with "v=0", a type with anything else
    // and ends at its terminator.
    if (!(length >= 2 && payload[0] == 'v' && payload[1] == '=')) {
        const void* end = std::memchr(payload, '\0', static_cast<std::size_t>(length));
        if (!end)
            return SapVerdict::Malformed;
        const int typeLength = static_cast<int>(static_cast<const std::uint8_t*>(end) - payload);
        if (typeLength != static_cast<int>(sizeof sdpType) - 1 ||
            std::memcmp(payload, sdpType, typeLength) != 0)
            return SapVerdict::Malformed;
        payload += typeLength + 1;
        length -= typeLength + 1;
    }
    if (length > SapMaxDescription)
        return SapVerdict::Oversized;
    packet.description = payload;
    packet.length = length;
    *out = packet;
    return (flags & IsDeletion) ? SapVerdict::Deletion : SapVerdict::Announcement;
}
