// The reception's receive worker: waits for datagrams, runs the watchdog, and hands every
// datagram of the accepted sender to the search for the stream and then to the queue.
#include "Reception.h"

#include "PacketQueue.h"
#include "SocketSteps.h"
#include "StreamIntake.h"

#include <memory>
#include <new>

namespace {

// Between the watchdog's leave and join: a leave and a join at the same moment are merged by
// the stack and nothing would go out on the wire.
constexpr DWORD RejoinPauseMs = 100;
// Datagrams taken at most this many milliseconds apart belong to one burst. GetTickCount steps
// by 1 ms under Wine and by up to 16 ms on Windows, where the same tick is what counts.
constexpr DWORD BurstTicks = 1;

} // namespace

bool Reception::Rejoin(bool sourceSpecific) {
    membership.Leave();
    joinKind = ReceptionJoinNone;
    if (WaitForSingleObject(StopEvent(), RejoinPauseMs) != WAIT_TIMEOUT)
        return false;
    // A join that fails now is tried again at the next period.
    membership.Join(socket.Get(), group, config.Source(), config.Interface(), sourceSpecific);
    joinKind = membership.Kind();
    return true;
}

DWORD Reception::Execute() {
    const SOCKET s = socket.Get();
    // One buffer for the largest datagram, and the search's state, made once per reception.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[StreamIntake::MaxDatagramSize]);
    std::unique_ptr<StreamIntake> intake(new (std::nothrow) StreamIntake);
    if (!buffer || !intake || !intake->IsReady())
        return 0;
    // The watchdog only counts while the filter is paused or running, and only for a group.
    const bool joined = membership.Kind() != ReceptionJoinNone;
    bool counting = false;
    // A source-specific join that took nothing for a whole period is made any-source with
    // the source checked at the next re-join: the platform may take the join and deliver
    // nothing.
    bool tookSinceJoin = false;
    // Set after a datagram that came alone: the next receive waits for the notice first.
    bool waitFirst = false;
    DWORD lastArrival = GetTickCount() - 2 * BurstTicks;
    while (!IsStopRequested()) {
        const bool on = watching;
        const int seconds = watchdogSeconds;
        if (on != counting || seconds != watch.PeriodSeconds()) {
            watch.SetPeriod(GetTickCount(), seconds);
            counting = on;
        }
        u_long sender = INADDR_ANY;
        const int n = waitFirst ? NoDatagram
                                : ReceiveDatagram(s, reinterpret_cast<char*>(buffer.get()),
                                                  StreamIntake::MaxDatagramSize, &sender);
        waitFirst = false;
        // Nothing waiting (or a failing socket): sleep until the next datagram, the stop
        // request, a nudge or the watchdog's time.
        if (n == NoDatagram) {
            const long limit =
                joined && counting ? watch.MillisecondsUntilRejoin(GetTickCount()) : -1;
            const Wakeup woken =
                WaitForDatagramFor(datagramEvent.Get(), StopEvent(), wakeEvent.Get(), limit);
            if (woken == Wakeup::Stop)
                break;
            if (woken == Wakeup::Timeout && watch.TakeRejoin(GetTickCount())) {
                const bool sourceSpecific =
                    tookSinceJoin || membership.Kind() != ReceptionJoinSourceSpecific;
                if (!Rejoin(sourceSpecific))
                    break;
                tookSinceJoin = false;
            }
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
        if (acceptedSender != INADDR_ANY && sender != acceptedSender)
            continue;
        if (!membership.Accepts(ntohl(sender)))
            continue;
        watch.OnDatagram(arrival);
        tookSinceJoin = true;
        // Whatever goes wrong with one datagram costs only that datagram.
        try {
            TakeDatagram(*intake, buffer.get(), n);
        } catch (...) {
        }
    }
    return 0;
}

void Reception::QueueBytes(const BYTE* bytes, int length) {
    // A long datagram goes as consecutive packets, so the queue's limit and the samples
    // downstream keep their size.
    PacketQueue& queue = target.Queue();
    for (int at = 0; at < length; at += Packet::MaxBytes) {
        const int piece = length - at < Packet::MaxBytes ? length - at : Packet::MaxBytes;
        queue.Push(Packet::Copy(bytes + at, piece));
    }
}

void Reception::TakeDatagram(StreamIntake& intake, const BYTE* data, int n) {
    if (streamDetected) {
        const BYTE* bytes = nullptr;
        int length = 0;
        // The framing's checks run on every datagram, so an RTP reception keeps its order
        // while the queue refuses packets.
        if (intake.Payload(data, n, &bytes, &length))
            QueueBytes(bytes, length);
        return;
    }
    if (!intake.Detect(data, n))
        return;
    MpegAudioFormat format;
    if (!ParseFrameHeader(intake.Header(), &format) || !target.AdoptStreamType(format)) {
        intake.Reset();
        return;
    }
    // Type first, then the flag: a caller that sees the flag may connect at once. The stream
    // is queued from its first header on, so the first Pause delivers it from there.
    streamDetected = true;
    target.Queue().Start();
    for (int i = 0; i < intake.PieceCount(); ++i)
        QueueBytes(intake.PieceData(i), intake.PieceLength(i));
}
