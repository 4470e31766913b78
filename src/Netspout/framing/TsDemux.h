// Takes MPEG audio (Layers I to III, AAC in ADTS or LATM) out of a transport stream: finds the
// packets in datagrams cut anywhere (or in RTP packets of payload type 33), reads the PAT and
// the programs' PMTs, chooses the first program with audio it plays (or the one asked for), and
// hands on that stream's bytes in order. A stream whose audio is all of other codecs, or that
// has none, is refused with its reason. The service name comes from the SDT where the stream
// has one.
//
// Used per datagram: Push (or PushRtp), then Output() / OutputLength() are the elementary
// stream's bytes that datagram completed (valid until the next call), to be framed as plain
// MPEG audio, ADTS or LOAS bytes. State() tells whether the choice is made; Reason() why it
// refused.
#pragma once

#include "Datagram.h"
#include "MpegRtpPayload.h"
#include "PesAssembler.h"
#include "PsiSection.h"
#include "PsiTables.h"
#include "RtpSequenceCheck.h"
#include "TsPacket.h"
#include "TsPacketSync.h"

#include <cstdint>
#include <memory>

enum class TsState { Searching, Playing, Refused };

class TsDemux final : private TsPacketSink, private PsiSectionSink, private ServiceNameSink {
public:
    // Programs of the PAT beyond these are not looked at.
    static constexpr int MaxPrograms = 64;
    // Whole PATs after the first that the choice waits for the PMT of an earlier program;
    // then it chooses among the PMTs that came.
    static constexpr int PatPatience = 4;

    // programNumber: the program to play; 0 for the first one with audio it plays.
    explicit TsDemux(int programNumber = 0);
    ~TsDemux() = default;
    TsDemux(const TsDemux&) = delete;
    TsDemux& operator=(const TsDemux&) = delete;

    // False when the buffers could not be allocated; nothing else may then be called.
    bool IsReady() const { return output && readers; }

    // One datagram of bare transport packets, cut anywhere; one longer than MaxDatagramSize is
    // ignored.
    void Push(const std::uint8_t* data, int n);
    // One RTP packet of the payload type (whole transport packets behind the RTP header). False,
    // and nothing taken, when it is not one, or is out of sequence (RtpSequenceCheck).
    // payloadType: the one the packets carry the stream under (33, or a dynamic type that a
    // session description binds to MP2T).
    bool PushRtp(const Datagram& datagram, int payloadType = RtpPayloadTransportStream);

    const std::uint8_t* Output() const { return output.get(); }
    int OutputLength() const { return outputLength; }

    // The packets are in sync and a PAT with a good CRC came: the stream is a transport stream.
    bool IsTransportStream() const { return patSeen; }
    // Whether the packets' alignment is locked (a transport stream, most likely, not yet proven).
    bool IsInSync() const { return sync.Locked(); }
    TsState State() const { return state; }
    // Why it refused ("transport stream: no MPEG audio (AC-3)"); "" unless Refused.
    const char* Reason() const { return reason; }

    // The chosen program and its audio stream, once Playing.
    int ProgramNumber() const { return state == TsState::Playing ? programs[chosen].number : 0; }
    int AudioPid() const { return audioPid; }
    int AudioStreamType() const { return audioStreamType; }
    // Mpeg, Aac or Latm once Playing; None before.
    TsAudioKind AudioKind() const { return audioKind; }
    // The chosen program's service name from the SDT, UTF-8; "" until one came.
    const char* ServiceName() const;

    // Packets of the audio stream that the continuity counter shows missing.
    long LostPackets() const { return lostPackets; }
    long SyncLosses() const { return sync.SyncLosses(); }
    // Sections dropped for a CRC that did not hold, on every PID read.
    long CrcErrors() const;

    // Forgets everything seen, as if the reception had just begun; keeps the program asked for.
    void Reset();

private:
    struct Program {
        int number;
        int pmtPid;
        bool pmtSeen;
        PmtAudio audio;
    };
    // One PMT PID's sections (programs may share one).
    struct PmtReader {
        int pid;
        ContinuityCheck continuity;
        PsiSectionAssembler assembler;
    };
    struct Service {
        int id;
        char name[96];
    };

    // TsPacketSink
    void OnTsPacket(const std::uint8_t* packet) override;
    // PsiSectionSink
    void OnSection(int pid, const PsiSection& section) override;
    // ServiceNameSink
    void OnServiceName(int serviceId, const char* name) override;

    void ReadSections(PsiSectionAssembler& assembler, ContinuityCheck& continuity,
                      const TsPacket& packet);
    void TakeAudio(const TsPacket& packet);
    void OnPat(const PsiSection& section);
    void OnPmt(const PsiSection& section);
    void StartPat(int version);
    void AddReader(int pid);
    // Keeps only the reader of keepPid (none for -1).
    void DropReaders(int keepPid);
    void Decide();
    void Play(int index);
    void Refuse(const Program* only);

    const int wantedProgram;
    std::unique_ptr<std::uint8_t[]> output;
    int outputLength = 0;
    std::unique_ptr<PmtReader[]> readers;
    int readerCount = 0;
    long crcErrorsOfDropped = 0;

    TsPacketSync sync;
    RtpSequenceCheck rtpSequence;
    PsiSectionAssembler patAssembler;
    ContinuityCheck patContinuity;
    PsiSectionAssembler sdtAssembler;
    ContinuityCheck sdtContinuity;

    // The PAT of one version, gathered over its sections.
    bool patSeen = false;
    int patVersion = -1;
    bool patSections[256] = {};
    int patLastSection = 0;
    bool patComplete = false;
    int patsSinceComplete = 0;
    Program programs[MaxPrograms];
    int programCount = 0;

    Service services[MaxPrograms];
    int serviceCount = 0;

    TsState state = TsState::Searching;
    int chosen = -1;
    int audioPid = -1;
    int audioStreamType = 0;
    TsAudioKind audioKind = TsAudioKind::None;
    ContinuityCheck audioContinuity;
    PesAssembler pes;
    long lostPackets = 0;
    char reason[160] = {};
};
