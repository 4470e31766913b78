// Gathers the program-specific sections of one PID from its packets' payloads: a section may
// start anywhere after the pointer field, run across packets and share a packet with the next.
// Only sections in the long form whose CRC-32 holds are handed on.
#pragma once

#include <cstdint>

// The long form's header fields and the bytes between them and the CRC.
struct PsiSection {
    int tableId;
    int tableIdExtension; // transport_stream_id, program_number or service-table stream id
    int version;
    bool currentNext;
    int sectionNumber;
    int lastSectionNumber;
    const std::uint8_t* body;
    int bodyLength;
};

class PsiSectionSink {
public:
    // section: valid during the call.
    virtual void OnSection(int pid, const PsiSection& section) = 0;

protected:
    ~PsiSectionSink() = default;
};

class PsiSectionAssembler {
public:
    // The largest section of the tables read here (PAT, PMT, SDT): 3 + 1021 bytes.
    static constexpr int MaxSection = 1024;

    // One packet's payload on this assembler's PID; payloadStart: the packet's
    // payload_unit_start_indicator (a pointer field comes first).
    void Push(int pid, const std::uint8_t* payload, int n, bool payloadStart, PsiSectionSink& sink);
    // A packet was lost: the section under way is dropped.
    void Drop() { length = 0; }

    long CrcErrors() const { return crcErrors; }
    long Malformed() const { return malformed; }

private:
    int Append(int pid, const std::uint8_t* data, int n, PsiSectionSink& sink);
    void Complete(int pid, PsiSectionSink& sink);

    std::uint8_t section[MaxSection];
    int length = 0; // bytes gathered of the section under way; 0: none under way
    int total = 0;  // its whole length, once its first three bytes are in
    long crcErrors = 0;
    long malformed = 0;
};
