// Pro-MPEG FEC beside an RTP transport stream: the reception opens the column and row ports
// once the stream is detected as one, keeps the stream's packets in the FEC matrix, and hands
// what the FEC packets rebuild on to the stream as if it had come.
#include "Reception.h"

#include "Datagram.h"
#include "FecMatrix.h"
#include "StreamIntake.h"
#include "UdpSocketCalls.h"

#include <new>
#include <utility>

void Reception::OpenFecPorts() {
    if (fecPorts.IsOpen())
        return;
    fecMatrix.reset(new (std::nothrow) FecMatrix);
    if (!fecMatrix || !fecMatrix->IsReady()) {
        fecMatrix.reset();
        return;
    }
    // The adapter the stream came on, when the join was as routed and the platform told it.
    const std::uint32_t adapter = config.Interface() ? config.Interface() : plan.StreamInterface();
    for (FecLine line : {FecLine::Column, FecLine::Row}) {
        UniqueSocket s;
        if (FAILED(Bind(s, config.Port() + FecPorts::PortOffset(line))))
            continue;
        fecPorts.Add(line, std::move(s), config.IsGroup() ? config.ServerAddress() : 0,
                     config.Source(), adapter, datagramEvent.Get());
    }
    if (!fecPorts.IsOpen())
        fecMatrix.reset();
}

void Reception::TakeFecDatagrams(StreamIntake& intake, BYTE* buffer, int size) {
    if (!fecMatrix)
        return;
    for (FecLine line : {FecLine::Column, FecLine::Row}) {
        for (;;) {
            u_long sender = INADDR_ANY;
            const int n = fecPorts.Receive(line, reinterpret_cast<char*>(buffer), size, &sender);
            if (n == NoDatagram)
                break;
            // FEC of the played sender alone: its address, whatever port it sends from.
            if (n <= 0 || !senderRule.IsLocked() || ntohl(sender) != senderRule.Sender().address ||
                (acceptedSender != INADDR_ANY && sender != acceptedSender) ||
                !joins.Accepts(ntohl(sender)))
                continue;
            fecMatrix->TakeFec(buffer, n, line, GetTickCount());
            TakeRebuilt(intake);
        }
    }
}

void Reception::KeepForFec(StreamIntake& intake, const Datagram& datagram, DWORD arrival) {
    if (!fecMatrix || intake.Framing() != StreamFraming::RtpTransportStream)
        return;
    fecMatrix->KeepMedia(datagram, arrival);
    TakeRebuilt(intake);
}

void Reception::TakeRebuilt(StreamIntake& intake) {
    for (int i = 0; i < fecMatrix->RebuiltCount(); ++i) {
        // Whatever goes wrong with one datagram costs only that datagram.
        try {
            TakeDatagram(intake,
                         ReadDatagram(fecMatrix->RebuiltData(i), fecMatrix->RebuiltLength(i)));
        } catch (...) {
        }
    }
}
