// Pro-MPEG FEC beside an RTP transport stream: the reception opens the column and row ports
// once the stream is detected as one, keeps the stream's packets in the FEC matrix as they
// arrive, and puts what the FEC packets rebuild into the order as if it had come, so that it
// takes its place among the packets held behind its gap. The order holds that long when the
// latency leaves room for it.
#include "Reception.h"

#include "Datagram.h"
#include "FecHold.h"
#include "FecMatrix.h"
#include "StreamIntake.h"
#include "UdpSocketCalls.h"

#include <new>
#include <utility>

namespace {

// More than a matrix's rows or columns.
constexpr int MaxFecDatagramsPerTurn = 64;

} // namespace

void Reception::OpenFecPorts() {
    if (fecPorts.IsOpen())
        return;
    fecMatrix.reset(new (std::nothrow) FecMatrix);
    if (!fecMatrix || !fecMatrix->IsReady()) {
        fecMatrix.reset();
        return;
    }
    // The adapter the stream came on, when the join was as routed and the platform told it.
    const std::uint32_t adapter = adapterKey ? adapterKey : plan.StreamInterface();
    for (FecLine line : {FecLine::Column, FecLine::Row}) {
        // A stream at the top of the port range has no room for its FEC ports above it.
        const int port = config.Port() + FecPorts::PortOffset(line);
        UniqueSocket s;
        if (port > 65535 || FAILED(Bind(s, port)))
            continue;
        fecPorts.Add(line, std::move(s), config.IsGroup() ? config.ServerHost() : IpAddress(),
                     config.SourceHost(), adapter, datagramEvent.Get());
    }
    if (!fecPorts.IsOpen()) {
        fecMatrix.reset();
        return;
    }
    joins.SetCompanion(&fecPorts);
}

void Reception::TakeFecDatagrams(BYTE* buffer, int size) {
    if (!fecMatrix)
        return;
    for (FecLine line : {FecLine::Column, FecLine::Row}) {
        // A port flooded with datagrams keeps the worker from the stream's socket no longer
        // than this many; the rest wait for the next turn.
        for (int taken = 0; taken < MaxFecDatagramsPerTurn; ++taken) {
            IpAddress sender;
            const int n = fecPorts.Receive(line, reinterpret_cast<char*>(buffer), size, &sender);
            if (n == NoDatagram)
                break;
            // FEC of the played sender alone: its address, whatever port it sends from.
            if (n <= 0 || !senderRule.IsLocked() || !sender.SameHost(senderRule.Sender().address) ||
                (acceptedSender.family != IpFamily::None && !sender.SameHost(acceptedSender)) ||
                !joins.Accepts(sender))
                continue;
            const DWORD now = GetTickCount();
            fecMatrix->TakeFec(buffer, n, line, now);
            TakeRebuilt(now);
        }
    }
}

void Reception::KeepForFec(const StreamIntake& intake, const Datagram& datagram, DWORD arrival) {
    if (!fecMatrix || intake.Framing() != StreamFraming::RtpTransportStream)
        return;
    fecMatrix->KeepMedia(datagram, arrival);
    TakeRebuilt(arrival);
}

void Reception::TakeRebuilt(DWORD now) {
    for (int i = 0; i < fecMatrix->RebuiltCount(); ++i)
        order.Rtp().PushRecovered(
            ReadDatagram(fecMatrix->RebuiltData(i), fecMatrix->RebuiltLength(i)), now);
}

unsigned Reception::FecHoldMs() {
    if (!fecMatrix)
        return 0;
    const FecHoldChoice choice = ChooseFecHold(
        fecMatrix->Sends(FecLine::Row), fecMatrix->WaitMs(FecLine::Row),
        fecMatrix->Sends(FecLine::Column), fecMatrix->WaitMs(FecLine::Column), latencyMs);
    // In FecRepair's order.
    constexpr ReceptionFec told[] = {ReceptionFecAbsent, ReceptionFecNone, ReceptionFecRows,
                                     ReceptionFecColumns, ReceptionFecRowsAndColumns};
    fecRepair = told[static_cast<int>(choice.repair)];
    return choice.holdMs;
}
