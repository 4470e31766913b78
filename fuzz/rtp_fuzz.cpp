// libFuzzer target for the RTP shape rules and the frame reassembly: datagrams from anyone, cut
// from the input at lengths its bytes choose (each in a heap block of exactly its size). Checked:
// a verdict once given stays, a refusal has its reason, and no more is handed on than was fed.
#include "FuzzDatagrams.h"
#include "RtpMpegAssembler.h"
#include "RtpShapeJudge.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RtpMpegAssembler assembler;
    if (!assembler.IsReady())
        std::abort();
    assembler.Reset();
    RtpShapeJudge judge;
    RtpVerdict given = RtpVerdict::Undecided;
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

        const bool taken = assembler.Push(view);
        const int length = assembler.OutputLength();
        if (length < 0 || (!taken && length != 0))
            std::abort();
        handed += length;
        if (handed > cut.Fed())
            std::abort();
    }
    return 0;
}
