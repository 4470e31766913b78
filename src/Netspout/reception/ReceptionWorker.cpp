// The reception's receive worker: waits for datagrams, for the join plan's steps and for the end
// of a reordered datagram's hold, and hands every datagram of the accepted sender, put back in
// order, to the search for the stream and then to the target.
#include "Reception.h"

#include "Datagram.h"
#include "FormatBlock.h"
#include "MpegCodecName.h"
#include "UdpSocketCalls.h"
#include "StreamIntake.h"
#include "WaitLimits.h"

#include <memory>
#include <new>

namespace {

// Datagrams taken at most this many milliseconds apart belong to one burst. GetTickCount steps
// by 1 ms under Wine and by up to 16 ms on Windows, where the same tick is what counts.
constexpr DWORD BurstTicks = 1;

// The detected stream's codec, rate and channels for the status; PCM tells its format itself.
void NoteCodec(const StreamIntake& intake, StatusBoard& board) {
    if (intake.IsAac()) {
        const AacAudioConfig& c = intake.Aac().config;
        board.NoteCodec(AacCodecName(c), static_cast<int>(c.outputRate), c.outputChannels);
        return;
    }
    MpegHeaderFields f;
    if (intake.Framing() != StreamFraming::RtpPcm && ReadMpegHeader(intake.Header(), &f))
        board.NoteCodec(MpegCodecName(f), static_cast<int>(f.sampleRate),
                        f.channelMode == 3 ? 1 : 2);
}

} // namespace

DWORD Reception::Execute() {
    const SOCKET s = socket.Get();
    // One buffer for the largest datagram, and the search's state, made once per reception.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[MaxDatagramSize]);
    std::unique_ptr<StreamIntake> intake(new (std::nothrow)
                                             StreamIntake(config.Program(), config.Framing()));
    if (!buffer || !intake || !intake->IsReady() || !order.IsReady())
        return 0;
    if (const PcmFormat* named = config.NamedPcmFormat())
        intake->NamePcmFormat(*named);
    intake->ChoosePcmChannels(config.PcmChannels());
    joins.StopOn(StopEvent());
    // Set after a datagram that came alone: the next receive waits for the notice first.
    bool waitFirst = false;
    DWORD lastArrival = GetTickCount() - 2 * BurstTicks;
    while (!IsStopRequested()) {
        // The watchdog only counts while the filter is paused or running.
        plan.SetWatching(GetTickCount(), watching, watchdogSeconds);
        IpAddress sender;
        u_short senderPort = 0;
        unsigned long arrivedOn = 0;
        const bool asked = !waitFirst;
        const int n = waitFirst
                          ? NoDatagram
                          : receiver.Receive(s, reinterpret_cast<char*>(buffer.get()),
                                             MaxDatagramSize, &sender, &senderPort, &arrivedOn);
        waitFirst = false;
        // Nothing waiting (or a failing socket).
        if (n == NoDatagram) {
            // The FEC ports signal the same event. They are read only once the stream's socket
            // had nothing left: a line's packets are sent before its FEC packet, so none of
            // them is then taken for lost while it still waits to be read.
            if (asked)
                TakeFecDatagrams(buffer.get(), MaxDatagramSize);
            if (!WaitForNext())
                break;
            // The datagrams whose hold ended while none came, and those FEC rebuilt.
            TakeInOrder(*intake, GetTickCount());
            continue;
        }
        // A lost (oversized) or empty datagram is skipped.
        if (n <= 0)
            continue;
        // Each receive re-arms the notice, which is then signalled again at once when another
        // datagram is already waiting. So after a datagram that came alone (a live stream's
        // pace) the worker waits rather than asks the socket once more for nothing; one that
        // came within a tick of the one before it is part of a burst, and the socket is drained.
        const DWORD arrival = GetTickCount();
        waitFirst = arrival - lastArrival > BurstTicks;
        lastArrival = arrival;
        TakeReceived(*intake, buffer.get(), n, sender, senderPort, arrival, arrivedOn);
        // Also after another sender's datagram: a stream of those never keeps the held back.
        TakeInOrder(*intake, arrival);
    }
    return 0;
}

bool Reception::WaitForNext() {
    const DWORD now = GetTickCount();
    const long limit = EarlierWait(plan.WaitLimit(now), order.WaitLimit(now));
    const Wakeup woken =
        WaitForDatagramFor(datagramEvent.Get(), StopEvent(), wakeEvent.Get(), limit);
    if (woken == Wakeup::Stop)
        return false;
    return woken != Wakeup::Timeout || plan.RunDue(GetTickCount());
}

void Reception::TakeReceived(StreamIntake& intake, const BYTE* data, int n, const IpAddress& sender,
                             u_short senderPort, DWORD arrival, unsigned long arrivedOn) {
    if ((acceptedSender.family != IpFamily::None && !sender.SameHost(acceptedSender)) ||
        !joins.Accepts(sender)) {
        SenderId other;
        other.address = sender;
        other.port = senderPort;
        board.NoteUnwanted(other);
        return;
    }
    plan.NoteDatagram();
    SenderId id;
    id.address = sender;
    id.port = senderPort;
    // Whatever goes wrong with one datagram costs only that datagram.
    try {
        // Its RTP header is read here once, for the sender rule and the framings alike.
        const Datagram datagram = ReadDatagram(data, n);
        // One sender is played; the others' datagrams are only counted (and do not choose
        // the adapter the stream is kept on).
        if (!PassesSenderRule(id, datagram, arrival, intake))
            return;
        plan.NoteStreamDatagram(arrival, arrivedOn);
        order.Push(datagram, intake.OrderingOf(datagram), origins.OriginOf(id), arrival);
        KeepForFec(intake, datagram, arrival);
    } catch (...) {
    }
}

void Reception::TakeInOrder(StreamIntake& intake, DWORD now) {
    // A latency set meanwhile changes the hold from here on.
    unsigned hold = holdMs;
    // FEC repair may ask for longer: a rebuilt packet comes with its line's FEC packet.
    const unsigned fecHold = FecHoldMs();
    if (fecHold > hold)
        hold = fecHold;
    if (hold != orderHoldMs) {
        orderHoldMs = hold;
        order.SetHoldMs(hold);
    }
    OrderedDatagram next;
    while (order.Next(now, &next)) {
        // Whatever goes wrong with one datagram costs only that datagram.
        try {
            const bool detectedBefore = streamDetected;
            const bool revealed = TakeDatagram(intake, next.datagram);
            SenderId id;
            if (!detectedBefore && origins.SenderOf(next.origin, &id))
                LockSenderOrNoteRefusal(id, next.datagram, now, intake, revealed);
            // The played sender is on the board before the flag: a caller that sees the
            // stream detected reads its sender in the status too.
            if (revealed)
                streamDetected = true;
            if (revealed && intake.Framing() == StreamFraming::RtpTransportStream)
                OpenFecPorts();
            // The status's service name follows the transport stream's, else the session's.
            const char* service = intake.ServiceName();
            board.NoteService(service[0] != '\0' ? service : config.SessionName());
        } catch (...) {
        }
    }
    // Bare transport packets are put in order once the audio stream's PID is known.
    order.SetTransportPid(intake.TransportAudioPid());
    arrivalCounts.Note(order.Counts());
}

bool Reception::TakeDatagram(StreamIntake& intake, const Datagram& datagram) {
    if (streamDetected) {
        const BYTE* bytes = nullptr;
        int length = 0;
        // The framing's checks run on every datagram, so an RTP reception keeps its order
        // while the queue refuses packets.
        if (!intake.Payload(datagram, &bytes, &length))
            return false;
        // Raw access units go on one by one: the pin queues each as a packet of its own.
        if (intake.IsAac() && intake.Aac().carriage == AacCarriage::Raw) {
            for (int i = 0; i < intake.PieceCount(); ++i)
                target.DeliverStream(intake.PieceData(i), intake.PieceLength(i));
            return false;
        }
        const int change = intake.FormatChangeAt();
        MpegAudioFormat format;
        if (change < 0 || !ParseFrameHeader(intake.Header(), &format)) {
            target.DeliverStream(bytes, length);
            return false;
        }
        target.ChangeStreamType(format, change);
        NoteCodec(intake, board);
        target.DeliverStream(bytes, length);
        return false;
    }
    if (!intake.Detect(datagram))
        return false;
    MpegAudioFormat format;
    const bool adopted =
        intake.Framing() == StreamFraming::RtpPcm ? target.AdoptPcmType(intake.Pcm())
        : intake.IsAac()
            ? target.AdoptAacType(intake.Aac())
            : ParseFrameHeader(intake.Header(), &format) && target.AdoptStreamType(format);
    if (!adopted) {
        intake.Reset();
        return false;
    }
    char stream[ReceptionStreamSize] = "";
    if (intake.Framing() == StreamFraming::RtpPcm)
        intake.DescribePcm(stream, sizeof stream);
    board.NoteStream(stream);
    NoteCodec(intake, board);
    // Type first, then the flag (set by the caller): a caller that sees the flag may connect
    // at once. The stream is queued from its first header on, so the first Pause delivers it
    // from there.
    intake.BeginFollowing();
    target.BeginStream();
    for (int i = 0; i < intake.PieceCount(); ++i)
        target.DeliverStream(intake.PieceData(i), intake.PieceLength(i));
    return true;
}
