// The program choice and the routing of each packet to its table or to the audio stream.
#include "TsDemux.h"

#include "MpegRtpPayload.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// A datagram and the packet bytes carried over from the one before it.
constexpr int OutputCapacity = MaxDatagramSize + 1024;

} // namespace

TsDemux::TsDemux(int programNumber)
    : wantedProgram(programNumber), output(new (std::nothrow) std::uint8_t[OutputCapacity]),
      readers(new (std::nothrow) PmtReader[MaxPrograms]) {}

void TsDemux::Reset() {
    outputLength = 0;
    sync.Reset();
    rtpSequence.Reset();
    patAssembler = PsiSectionAssembler();
    patContinuity.Reset();
    sdtAssembler = PsiSectionAssembler();
    sdtContinuity.Reset();
    patSeen = false;
    StartPat(-1);
    crcErrorsOfDropped = 0;
    serviceCount = 0;
    state = TsState::Searching;
    chosen = -1;
    audioPid = -1;
    audioStreamType = 0;
    audioKind = TsAudioKind::None;
    audioContinuity.Reset();
    pes = PesAssembler();
    lostPackets = 0;
    reason[0] = '\0';
}

void TsDemux::Push(const std::uint8_t* data, int n) {
    outputLength = 0;
    if (n <= 0 || n > MaxDatagramSize)
        return;
    sync.Push(data, n, *this);
}

bool TsDemux::PushRtp(const Datagram& datagram, int payloadType) {
    outputLength = 0;
    const RtpHeader& rtp = datagram.rtp;
    if (!datagram.isRtp || rtp.payloadType != payloadType ||
        !IsInSequence(rtpSequence.Admit(rtp.sequence)))
        return false;
    Push(datagram.RtpPayload(), rtp.payloadLength);
    return true;
}

const char* TsDemux::ServiceName() const {
    if (state != TsState::Playing)
        return "";
    for (int i = 0; i < serviceCount; ++i)
        if (services[i].id == programs[chosen].number)
            return services[i].name;
    return "";
}

long TsDemux::CrcErrors() const {
    long errors = patAssembler.CrcErrors() + sdtAssembler.CrcErrors() + crcErrorsOfDropped;
    for (int i = 0; i < readerCount; ++i)
        errors += readers[i].assembler.CrcErrors();
    return errors;
}

void TsDemux::OnTsPacket(const std::uint8_t* data) {
    TsPacket packet;
    // A packet the sender flagged as damaged counts as lost through the gap it leaves.
    if (!ParseTsPacket(data, &packet) || packet.transportError)
        return;
    if (state == TsState::Playing && packet.pid == audioPid) {
        TakeAudio(packet);
        return;
    }
    if (packet.pid == PatPid) {
        if (state == TsState::Searching)
            ReadSections(patAssembler, patContinuity, packet);
        return;
    }
    if (packet.pid == SdtPid) {
        ReadSections(sdtAssembler, sdtContinuity, packet);
        return;
    }
    if (state == TsState::Refused)
        return;
    for (int i = 0; i < readerCount; ++i)
        if (readers[i].pid == packet.pid) {
            ReadSections(readers[i].assembler, readers[i].continuity, packet);
            return;
        }
}

void TsDemux::ReadSections(PsiSectionAssembler& assembler, ContinuityCheck& continuity,
                           const TsPacket& packet) {
    const int missing = continuity.Next(packet);
    if (missing < 0 || !packet.hasPayload || packet.scrambled)
        return;
    if (missing > 0)
        assembler.Drop();
    assembler.Push(packet.pid, packet.payload, packet.payloadLength, packet.payloadStart, *this);
}

void TsDemux::TakeAudio(const TsPacket& packet) {
    const int missing = audioContinuity.Next(packet);
    if (missing < 0 || !packet.hasPayload)
        return;
    // Across a gap the stream goes on where it can: the decoder finds the next frame header
    // itself, and waiting for the next PES start would throw away whole frames that did arrive.
    if (missing > 0) {
        lostPackets += missing;
        pes.Lose(missing);
    }
    if (packet.scrambled)
        return;
    outputLength += pes.Push(packet.payload, packet.payloadLength, packet.payloadStart,
                             output.get() + outputLength, OutputCapacity - outputLength);
}

void TsDemux::OnSection(int pid, const PsiSection& section) {
    // A table sent ahead of its use (current_next_indicator 0) does not apply yet.
    if (!section.currentNext)
        return;
    if (pid == PatPid && section.tableId == PatTableId) {
        OnPat(section);
    } else if (pid == SdtPid) {
        ReadSdtNames(section, *this);
    } else if (section.tableId == PmtTableId) {
        OnPmt(section);
    }
}

void TsDemux::OnServiceName(int serviceId, const char* name) {
    int i = 0;
    while (i < serviceCount && services[i].id != serviceId)
        ++i;
    if (i == serviceCount) {
        if (serviceCount == MaxPrograms)
            return;
        ++serviceCount;
    }
    services[i].id = serviceId;
    std::snprintf(services[i].name, sizeof services[i].name, "%s", name);
}

void TsDemux::StartPat(int version) {
    patVersion = version;
    std::memset(patSections, 0, sizeof patSections);
    patLastSection = 0;
    patComplete = false;
    patsSinceComplete = 0;
    programCount = 0;
    DropReaders(-1);
}

void TsDemux::OnPat(const PsiSection& section) {
    patSeen = true;
    if (section.version != patVersion)
        StartPat(section.version);
    if (patComplete) {
        if (section.sectionNumber == 0)
            ++patsSinceComplete;
        Decide();
        return;
    }
    if (patSections[section.sectionNumber])
        return;
    patSections[section.sectionNumber] = true;
    patLastSection = section.lastSectionNumber;
    PatProgram read[MaxPrograms];
    const int count = ReadPatPrograms(section, read, MaxPrograms);
    for (int r = 0; r < count && programCount < MaxPrograms; ++r) {
        int i = 0;
        while (i < programCount && programs[i].number != read[r].programNumber)
            ++i;
        if (i < programCount)
            continue;
        programs[programCount++] = {read[r].programNumber, read[r].pmtPid, false, {}};
        AddReader(read[r].pmtPid);
    }
    patComplete = true;
    for (int s = 0; s <= patLastSection; ++s)
        patComplete = patComplete && patSections[s];
    if (patComplete)
        Decide();
}

void TsDemux::AddReader(int pid) {
    for (int i = 0; i < readerCount; ++i)
        if (readers[i].pid == pid)
            return;
    if (readerCount == MaxPrograms)
        return;
    PmtReader& reader = readers[readerCount++];
    reader.pid = pid;
    reader.continuity.Reset();
    reader.assembler = PsiSectionAssembler();
}

void TsDemux::OnPmt(const PsiSection& section) {
    PmtAudio audio;
    if (!ReadPmtAudio(section, &audio))
        return;
    for (int i = 0; i < programCount; ++i) {
        Program& program = programs[i];
        if (program.number != section.tableIdExtension)
            continue;
        program.audio = audio;
        program.pmtSeen = true;
        if (state == TsState::Searching) {
            Decide();
        } else if (state == TsState::Playing && i == chosen && audio.playedPid >= 0 &&
                   audio.playedPid != audioPid) {
            // A new version of the program map moved the audio.
            Play(i);
        }
        return;
    }
}

void TsDemux::Decide() {
    if (state != TsState::Searching || !patComplete)
        return;
    const bool patient = patsSinceComplete < PatPatience;
    if (wantedProgram != 0) {
        for (int i = 0; i < programCount; ++i) {
            if (programs[i].number != wantedProgram)
                continue;
            if (!programs[i].pmtSeen) {
                if (!patient)
                    Refuse(&programs[i]);
                return;
            }
            if (programs[i].audio.playedPid >= 0)
                Play(i);
            else
                Refuse(&programs[i]);
            return;
        }
        Refuse(nullptr);
        return;
    }
    bool waiting = false;
    for (int i = 0; i < programCount; ++i) {
        if (!programs[i].pmtSeen) {
            // An earlier program may still have audio to play: wait for its PMT, for a while.
            if (patient)
                return;
            waiting = true;
            continue;
        }
        if (programs[i].audio.playedPid >= 0) {
            Play(i);
            return;
        }
    }
    if (!waiting || !patient)
        Refuse(nullptr);
}

void TsDemux::Play(int index) {
    state = TsState::Playing;
    chosen = index;
    audioPid = programs[index].audio.playedPid;
    audioStreamType = programs[index].audio.playedStreamType;
    audioKind = programs[index].audio.playedKind;
    audioContinuity.Reset();
    pes.Reset();
    // Only the chosen program's map is read from now on.
    DropReaders(programs[index].pmtPid);
}

void TsDemux::DropReaders(int keepPid) {
    int kept = 0;
    for (int i = 0; i < readerCount; ++i) {
        if (readers[i].pid == keepPid) {
            if (i != kept)
                readers[kept] = readers[i];
            ++kept;
        } else {
            crcErrorsOfDropped += readers[i].assembler.CrcErrors();
        }
    }
    readerCount = kept;
}

void TsDemux::Refuse(const Program* only) {
    state = TsState::Refused;
    if (wantedProgram != 0 && only == nullptr) {
        std::snprintf(reason, sizeof reason, "transport stream: no program %d", wantedProgram);
        return;
    }
    // The other codecs of the programs looked at, each named once.
    char names[96] = "";
    int named = 0;
    TsAudioKind listed[16];
    for (int i = 0; i < programCount; ++i) {
        const Program& program = programs[i];
        if ((only && &program != only) || !program.pmtSeen)
            continue;
        for (int k = 0; k < program.audio.otherCount; ++k) {
            const TsAudioKind kind = program.audio.others[k];
            bool again = false;
            for (int j = 0; j < named; ++j)
                again = again || listed[j] == kind;
            if (again || named == 16)
                continue;
            listed[named++] = kind;
            const std::size_t used = std::strlen(names);
            std::snprintf(names + used, sizeof names - used, "%s%s", used ? ", " : "",
                          TsAudioName(kind));
        }
    }
    char subject[48] = "transport stream";
    if (only)
        std::snprintf(subject, sizeof subject, "transport stream: program %d", only->number);
    bool mapped = false;
    for (int i = 0; i < programCount; ++i)
        mapped = mapped || (programs[i].pmtSeen && (!only || &programs[i] == only));
    if (programCount == 0)
        std::snprintf(reason, sizeof reason, "%s: no programs", subject);
    else if (!mapped)
        std::snprintf(reason, sizeof reason, "%s: no program map came", subject);
    else if (named == 0)
        std::snprintf(reason, sizeof reason, "%s: no audio", subject);
    else
        std::snprintf(reason, sizeof reason, "%s: no MPEG audio (%s)", subject, names);
}
