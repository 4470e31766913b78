// libFuzzer target for the RTP shape rules, the frame reassembly and the datagram order: datagrams
// from anyone, cut from the input at lengths its bytes choose (each in a heap block of exactly its
// size), the spare bits of each one's length choosing how far the clock moves before it comes,
// what it is ordered by and which of two senders sent it. Checked: a verdict once given stays, a
// refusal has its reason, no more is handed on than was fed, the order gives on no more
// datagrams than it took, each of a length it took, and once the longest hold has passed it
// holds nothing. The same datagrams as PCM of a format and channels the input's first byte
// chooses: what plays is whole frames of the played width, at most a second of silence beside
// the packet's own samples.
#include "DatagramOrder.h"
#include "FuzzDatagrams.h"
#include "PcmChannels.h"
#include "RtpMpegAssembler.h"
#include "RtpPcmSamples.h"
#include "RtpShapeJudge.h"

#include <cstdlib>
#include <cstring>

namespace {

// Takes everything the order gives at now: false when it gave more than it took, or a datagram
// of a length no pushed one had.
bool DrainOrder(DatagramOrder& order, std::uint32_t now, long* given, long taken, int longest) {
    OrderedDatagram out;
    while (order.Next(now, &out)) {
        const Datagram& d = out.datagram;
        if (++*given > taken || d.length < 0 || d.length > longest)
            return false;
        // Every byte is read, for AddressSanitizer to see a copy that is not the datagram's.
        volatile std::uint8_t sum = 0;
        for (int i = 0; i < d.length; ++i)
            sum = static_cast<std::uint8_t>(sum + d.data[i]);
        (void)sum;
    }
    return true;
}

// A PCM stream of the encoding, channels and choice that choice's bits name.
bool BeginPcm(RtpPcmSamples& samples, std::uint8_t choice) {
    const PcmEncoding encodings[] = {PcmEncoding::L16, PcmEncoding::L24, PcmEncoding::MuLaw,
                                     PcmEncoding::ALaw};
    const int channels = 1 + (choice >> 2 & 7);
    const PcmFormat format = {encodings[choice & 3], choice & 0x80 ? 48000 : 8000, channels};
    const PcmChannelChoice chosen = {choice & 0x20 ? channels : 0, choice & 0x40 ? 1 : 0};
    char why[96];
    return samples.Begin(format, chosen, why, sizeof why);
}

// One datagram as PCM: false when what plays breaks the frames or outgrows its bound.
bool TakePcm(RtpPcmSamples& samples, const Datagram& view) {
    if (!view.isRtp)
        return true;
    const std::uint8_t* bytes = nullptr;
    int length = 0;
    if (!samples.Take(view.rtp, view.RtpPayload(), view.rtp.payloadLength, &bytes, &length))
        return true;
    const PcmFormat& played = samples.Played();
    const int frame = played.channels * PlayedSampleBytes(played);
    const long silenceBound =
        static_cast<long>(RtpPcmSamples::MaxGapSeconds) * played.sampleRate * frame;
    const long ownBound = 2L * view.rtp.payloadLength;
    return length >= 0 && length % frame == 0 && length <= silenceBound + ownBound;
}

const DatagramOrdering orderings[] = {DatagramOrdering::BySequence, DatagramOrdering::ByContinuity,
                                      DatagramOrdering::AsArrived, DatagramOrdering::BySequence};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RtpMpegAssembler assembler;
    static DatagramOrder order;
    if (!assembler.IsReady() || !order.IsReady())
        std::abort();
    assembler.Reset();
    order.Reset();
    order.SetHoldMs(100);
    // A datagram's audio PID, when it reads as transport packets, so that the counter is read.
    order.SetTransportPid(size > 0 ? data[0] & 0x1F : -1);
    std::uint32_t now = 0;
    long pushed = 0, ordered = 0;
    int longest = 0;
    RtpShapeJudge judge;
    RtpVerdict given = RtpVerdict::Undecided;
    static RtpPcmSamples pcm;
    const bool pcmBegun = pcm.IsReady() && size > 0 && BeginPcm(pcm, data[0]);
    long handed = 0;
    for (FuzzDatagrams cut(data, size); cut.Next();) {
        const auto& datagram = cut.Block();
        const int n = cut.Length();

        const Datagram view = ReadDatagram(datagram.get(), n);
        const RtpVerdict verdict = judge.Feed(view);
        if (given != RtpVerdict::Undecided && verdict != given)
            std::abort();
        given = verdict;
        const bool refused = verdict == RtpVerdict::Refused;
        if (refused != (judge.Reason()[0] != '\0') ||
            (refused && std::strncmp(judge.Reason(), "RTP payload type ", 17) != 0))
            std::abort();

        if (pcmBegun && !TakePcm(pcm, view))
            std::abort();

        const bool taken = assembler.Push(view);
        const int length = assembler.OutputLength();
        if (length < 0 || (!taken && length != 0))
            std::abort();
        handed += length;
        if (handed > cut.Fed())
            std::abort();

        const std::uint8_t choice = cut.Lead() >> 4;
        now += (choice & 3u) * 40u;
        order.Push(view, orderings[choice >> 2 & 3u], choice & 1u, now);
        ++pushed;
        longest = n > longest ? n : longest;
        if (!DrainOrder(order, now, &ordered, pushed, longest) || order.WaitLimit(now) < -1)
            std::abort();
    }
    // The longest hold: two packets' spacing of at most the window's longest spacing each.
    now += 2 * RtpReorderWindow::MaxHoldMs + 1;
    if (!DrainOrder(order, now, &ordered, pushed, longest) || order.WaitLimit(now) != -1)
        std::abort();
    return 0;
}
