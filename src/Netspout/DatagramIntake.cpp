// The receive worker's handling of one datagram: detection of the stream, then queueing its
// bytes in packets of at most MaxPacketSize.
#include "DatagramSourceFilter.h"

#include "DatagramOutputPin.h"
#include "Packet.h"
#include "StreamFormat.h"
#include "StreamIntake.h"

#include <new>

namespace {

// Null when the packet or its copy of the bytes cannot be allocated; PushPacket refuses null.
Packet* NewPacket(const BYTE* bytes, int length) {
    Packet* packet = new (std::nothrow) Packet(bytes, static_cast<DWORD>(length));
    if (packet && packet->GetByteCount() != static_cast<DWORD>(length)) {
        delete packet;
        return nullptr;
    }
    return packet;
}

// A long datagram goes as consecutive packets, so the queue's limit and the samples downstream
// keep their size.
void QueueBytes(DatagramOutputPin* pin, const BYTE* bytes, int length) {
    for (int at = 0; at < length; at += DatagramSourceFilter::MaxPacketSize) {
        const int piece = length - at < DatagramSourceFilter::MaxPacketSize
                              ? length - at
                              : DatagramSourceFilter::MaxPacketSize;
        pin->PushPacket(NewPacket(bytes + at, piece));
    }
}

} // namespace

void DatagramSourceFilter::TakeDatagram(StreamIntake& intake, const BYTE* data, int n) {
    DatagramOutputPin* pin = OutputPin();
    if (!pin)
        return;
    if (streamDetected) {
        const BYTE* bytes = nullptr;
        int length = 0;
        // The framing's checks run on every datagram, so an RTP reception keeps its order
        // while queueing is off.
        if (intake.Payload(data, n, &bytes, &length) && queueingEnabled)
            QueueBytes(pin, bytes, length);
        return;
    }

    if (!intake.Detect(data, n))
        return;
    MPEGLAYER3WAVEFORMAT format;
    CMediaType type;
    if (!ParseFrameHeader(intake.Header(), &format) ||
        FAILED(BuildStreamMediaType(format, &type))) {
        intake.Reset();
        return;
    }
    {
        // The lock keeps an enumeration of the pin's types from copying a half-replaced type;
        // a connected pin keeps its connection's type.
        CAutoLock lock(pStateLock());
        if (!pin->IsConnected() && FAILED(pin->SetMediaType(&type))) {
            intake.Reset();
            return;
        }
    }
    // Type first, then the flag: a caller that sees the flag may connect at once. The bytes
    // from the header on are queued whether queueing is on or not.
    streamDetected = true;
    for (int i = 0; i < intake.PieceCount(); ++i)
        QueueBytes(pin, intake.PieceData(i), intake.PieceLength(i));
}
