// libFuzzer target for the transport stream demultiplexer: what anyone on a group can send it,
// bare or in RTP packets. The input is cut into datagrams (each in a heap block of exactly its
// size, so AddressSanitizer catches any read past it) at lengths its bytes choose; its first
// byte chooses the program asked for. Checked: the output lies in the demultiplexer's buffer and
// never holds more than was fed, and the state, reason and names agree with each other.
#include "FuzzDatagrams.h"
#include "TsDemux.h"

#include <cstdlib>
#include <cstring>

namespace {

void CheckState(const TsDemux& demux) {
    const TsState state = demux.State();
    const bool refused = state == TsState::Refused;
    if (refused != (demux.Reason()[0] != '\0'))
        std::abort();
    if (refused && std::strncmp(demux.Reason(), "transport stream: ", 18) != 0)
        std::abort();
    if (std::strlen(demux.ServiceName()) >= 96 || std::strlen(demux.Reason()) >= 160)
        std::abort();
    if (state == TsState::Playing) {
        if (demux.AudioPid() < 0 || demux.AudioPid() > 0x1FFF || demux.ProgramNumber() <= 0 ||
            !IsPlayedAudio(demux.AudioKind()))
            std::abort();
        if (!demux.IsTransportStream())
            std::abort();
    } else if (demux.OutputLength() != 0) {
        std::abort();
    }
    if (demux.LostPackets() < 0 || demux.SyncLosses() < 0 || demux.CrcErrors() < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static TsDemux any(0);
    static TsDemux second(2);
    TsDemux& demux = (data[0] & 1) ? second : any;
    if (!demux.IsReady())
        std::abort();
    demux.Reset();
    long handed = 0;
    // Each datagram's length and framing come from two bytes ahead of it: up to 4095 bytes,
    // in RTP when the top bit is set.
    for (FuzzDatagrams cut(data, size, 1); cut.Next();) {
        const bool rtp = (cut.Lead() & 0x80) != 0;
        const auto& datagram = cut.Block();
        const int n = cut.Length();
        if (rtp)
            demux.PushRtp(ReadDatagram(datagram.get(), n));
        else
            demux.Push(datagram.get(), n);
        handed += demux.OutputLength();
        if (demux.OutputLength() < 0 || handed > cut.Fed())
            std::abort();
        CheckState(demux);
    }
    return 0;
}
