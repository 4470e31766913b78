// The tests' transport-stream muxer.
#include "TsTestMuxer.h"

#include "Crc32Mpeg.h"

#include <algorithm>

namespace {

void Put16(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

Bytes Section(int tableId, int extension, const Bytes& body, int version, int sectionNumber,
              int lastSectionNumber, bool currentNext) {
    Bytes s;
    s.push_back(static_cast<std::uint8_t>(tableId));
    const int length = 5 + static_cast<int>(body.size()) + 4;
    Put16(s, 0xB000 | length); // section_syntax_indicator, reserved bits
    Put16(s, extension);
    s.push_back(static_cast<std::uint8_t>(0xC0 | (version << 1) | (currentNext ? 1 : 0)));
    s.push_back(static_cast<std::uint8_t>(sectionNumber));
    s.push_back(static_cast<std::uint8_t>(lastSectionNumber));
    s.insert(s.end(), body.begin(), body.end());
    const std::uint32_t crc = Crc32Mpeg(s.data(), static_cast<int>(s.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<std::uint8_t>(crc >> shift));
    return s;
}

Bytes PatSection(const std::vector<PatEntry>& programs, int version, int sectionNumber,
                 int lastSectionNumber) {
    Bytes body;
    for (const PatEntry& p : programs) {
        Put16(body, p.program);
        Put16(body, 0xE000 | p.pmtPid);
    }
    return Section(0x00, 1, body, version, sectionNumber, lastSectionNumber);
}

Bytes PmtSection(int program, const std::vector<EsEntry>& streams, int version, bool currentNext) {
    Bytes body;
    Put16(body, 0xE000 | (streams.empty() ? 0x1FFF : streams[0].pid)); // PCR_PID
    Put16(body, 0xF000);                                               // no program info
    for (const EsEntry& e : streams) {
        body.push_back(static_cast<std::uint8_t>(e.streamType));
        Put16(body, 0xE000 | e.pid);
        Put16(body, 0xF000 | static_cast<int>(e.descriptors.size()));
        body.insert(body.end(), e.descriptors.begin(), e.descriptors.end());
    }
    return Section(0x02, program, body, version, 0, 0, currentNext);
}

Bytes Descriptor(int tag, const Bytes& body) {
    Bytes d = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(body.size())};
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

Bytes Registration(const char* format) {
    return Descriptor(0x05, Bytes(format, format + 4));
}

Bytes SdtSection(const std::vector<SdtService>& services) {
    Bytes body;
    Put16(body, 0x2001); // original_network_id
    body.push_back(0xFF);
    for (const SdtService& s : services) {
        const Bytes provider = Text("Lumaplay tests");
        Bytes service = {0x02, static_cast<std::uint8_t>(provider.size())}; // digital radio
        service.insert(service.end(), provider.begin(), provider.end());
        service.push_back(static_cast<std::uint8_t>(s.name.size()));
        service.insert(service.end(), s.name.begin(), s.name.end());
        const Bytes descriptor = Descriptor(0x48, service);
        Put16(body, s.id);
        body.push_back(0xFC);
        Put16(body, 0x8000 | static_cast<int>(descriptor.size())); // running
        body.insert(body.end(), descriptor.begin(), descriptor.end());
    }
    return Section(0x42, 1, body);
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void TsMuxer::Packet(int pid, bool payloadStart, const Bytes& payload) {
    Packet(pid, payloadStart, payload, PacketOptions());
}

void TsMuxer::Packet(int pid, bool payloadStart, const Bytes& payload,
                     const PacketOptions& options) {
    Bytes p;
    p.push_back(0x47);
    Put16(p, (options.transportError ? 0x8000 : 0) | (payloadStart ? 0x4000 : 0) | pid);
    const int room = options.adaptationOnly ? 0 : static_cast<int>(payload.size());
    int adaptation = options.adaptationLength;
    if (options.adaptationOnly)
        adaptation = 183;
    else if (adaptation < 0 && room < 184)
        adaptation = 183 - room;
    const int control = (adaptation >= 0 ? 0x20 : 0) | (options.adaptationOnly ? 0 : 0x10);
    p.push_back(static_cast<std::uint8_t>(control | counters[pid]));
    if (!options.adaptationOnly)
        counters[pid] = (counters[pid] + 1) & 0x0F;
    if (adaptation >= 0) {
        p.push_back(static_cast<std::uint8_t>(adaptation));
        if (adaptation > 0) {
            p.push_back(options.discontinuity ? 0x80 : 0x00);
            p.insert(p.end(), adaptation - 1, 0xFF);
        }
    }
    if (!options.adaptationOnly)
        p.insert(p.end(), payload.begin(), payload.end());
    p.resize(188, 0xFF);
    stream.insert(stream.end(), p.begin(), p.end());
}

void TsMuxer::Sections(int pid, const Bytes& sections, int perPacket) {
    Bytes all = {0x00}; // pointer_field
    all.insert(all.end(), sections.begin(), sections.end());
    for (std::size_t at = 0; at < all.size(); at += perPacket) {
        Bytes payload(all.begin() + at,
                      all.begin() + std::min(all.size(), at + static_cast<std::size_t>(perPacket)));
        // 0xFF after the last section is stuffing; inside a section it would be its bytes.
        if (at + perPacket >= all.size())
            payload.resize(184, 0xFF);
        Packet(pid, at == 0, payload);
    }
}

void TsMuxer::Pes(int pid, const Bytes& es, int perPacket, int stated, int streamId) {
    Bytes pes = {0x00, 0x00, 0x01, static_cast<std::uint8_t>(streamId)};
    const int length = stated >= 0 ? stated : 3 + 5 + static_cast<int>(es.size());
    Put16(pes, length);
    pes.insert(pes.end(), {0x80, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01}); // PTS 0
    pes.insert(pes.end(), es.begin(), es.end());
    for (std::size_t at = 0; at < pes.size(); at += perPacket) {
        const Bytes payload(pes.begin() + at,
                            pes.begin() +
                                std::min(pes.size(), at + static_cast<std::size_t>(perPacket)));
        Packet(pid, at == 0, payload);
    }
}

void TsMuxer::RepeatLast() {
    const Bytes last(stream.end() - 188, stream.end());
    stream.insert(stream.end(), last.begin(), last.end());
}

Bytes SimpleStream(const Bytes& es, int pesSize, const std::string& name) {
    TsMuxer mux;
    if (!name.empty())
        mux.Sections(0x11, SdtSection({{1, Text(name)}}));
    mux.Sections(0x00, PatSection({{1, 0x100}}));
    mux.Sections(0x100, PmtSection(1, {{0x03, 0x101, {}}}));
    for (std::size_t at = 0; at < es.size(); at += pesSize)
        mux.Pes(0x101,
                Bytes(es.begin() + at,
                      es.begin() + std::min(es.size(), at + static_cast<std::size_t>(pesSize))));
    mux.Null();
    return mux.Stream();
}

Bytes Pattern(int n, int seed) {
    Bytes b(n);
    std::uint32_t x = 0x9E3779B9u * (seed + 1);
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}
