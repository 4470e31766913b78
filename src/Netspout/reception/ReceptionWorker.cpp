// The reception's receive worker: waits for datagrams, runs the watchdog, and hands every
// datagram of the accepted sender to the search for the stream and then to the queue.
#include "Reception.h"

#include "AdapterList.h"
#include "FormatBlock.h"
#include "PacketQueue.h"
#include "UdpSocketCalls.h"
#include "StreamIntake.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Between the watchdog's leave and join: a leave and a join at the same moment are merged by
// the stack and nothing would go out on the wire.
constexpr DWORD RejoinPauseMs = 100;
// Datagrams taken at most this many milliseconds apart belong to one burst. GetTickCount steps
// by 1 ms under Wine and by up to 16 ms on Windows, where the same tick is what counts.
constexpr DWORD BurstTicks = 1;
// Half the detection wait (DetectionWait.h): a join as routed that has taken nothing by then
// is spread over the other adapters, leaving the other half for the stream to be found.
constexpr DWORD SpreadAfterMs = 1000;

// The earlier of two waits in milliseconds, -1 meaning none.
long EarlierWait(long a, long b) {
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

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

void Reception::SpreadJoin() {
    // The routed join's own adapter is left out where the platform names it; where it does
    // not, the platform refuses the second join on it.
    const unsigned long routedIndex = RoutedAdapterIndex(group);
    std::vector<std::uint32_t> adapters;
    try {
        for (const AdapterAddress& adapter : ListAdapterAddresses())
            if (!adapter.loopback && (routedIndex == 0 || adapter.index != routedIndex))
                adapters.push_back(adapter.value);
    } catch (...) {
        return;
    }
    membership.Spread(adapters);
}

void Reception::NoteArrival(unsigned long index) {
    if (index == 0)
        return;
    const DWORD now = GetTickCount();
    if (index != streamIndex || (streamInterface == 0 && now - streamLookupTick >= 1000)) {
        // Looked up once per change of adapter, not per datagram; the platform's list may not
        // show a new adapter yet.
        streamIndex = index;
        streamLookupTick = now;
        streamInterface = AdapterAddressOfIndex(index);
    }
    if (membership.IsSpread() && streamInterface != 0) {
        membership.Keep(streamInterface);
        joinKind = membership.Kind();
    }
}

DWORD Reception::Execute() {
    const SOCKET s = socket.Get();
    // One buffer for the largest datagram, and the search's state, made once per reception.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[StreamIntake::MaxDatagramSize]);
    std::unique_ptr<StreamIntake> intake(new (std::nothrow) StreamIntake(config.Program()));
    if (!buffer || !intake || !intake->IsReady())
        return 0;
    // The watchdog only counts while the filter is paused or running, and only for a group.
    const bool joined = membership.Kind() != ReceptionJoinNone;
    bool counting = false;
    // A source-specific join that took nothing for a whole period is made any-source with
    // the source checked at the next re-join: the platform may take the join and deliver
    // nothing.
    bool tookSinceJoin = false;
    // A join as routed is spread over the other adapters when nothing came for SpreadAfterMs
    // after the join.
    const bool routed = joined && config.Interface() == 0;
    bool spreadPending = routed;
    DWORD joinedAt = GetTickCount();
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
        u_short senderPort = 0;
        unsigned long arrivedOn = 0;
        const int n = waitFirst ? NoDatagram
                                : arrivalReceiver.Receive(s, reinterpret_cast<char*>(buffer.get()),
                                                          StreamIntake::MaxDatagramSize, &sender,
                                                          &senderPort, &arrivedOn);
        waitFirst = false;
        // Nothing waiting (or a failing socket): sleep until the next datagram, the stop
        // request, a nudge or the watchdog's time.
        if (n == NoDatagram) {
            const DWORD now = GetTickCount();
            const DWORD sinceJoin = now - joinedAt;
            const long spreadIn = !spreadPending               ? -1
                                  : sinceJoin >= SpreadAfterMs ? 0
                                                               : long(SpreadAfterMs - sinceJoin);
            const long limit =
                EarlierWait(joined && counting ? watch.MillisecondsUntilRejoin(now) : -1, spreadIn);
            const Wakeup woken =
                WaitForDatagramFor(datagramEvent.Get(), StopEvent(), wakeEvent.Get(), limit);
            if (woken == Wakeup::Stop)
                break;
            if (woken != Wakeup::Timeout)
                continue;
            if (spreadPending && GetTickCount() - joinedAt >= SpreadAfterMs) {
                spreadPending = false;
                SpreadJoin();
            }
            if (joined && counting && watch.TakeRejoin(GetTickCount())) {
                const bool sourceSpecific =
                    tookSinceJoin || membership.Kind() != ReceptionJoinSourceSpecific;
                if (!Rejoin(sourceSpecific))
                    break;
                tookSinceJoin = false;
                // The re-join is as routed again, and spreads again when it takes nothing.
                spreadPending = routed;
                joinedAt = GetTickCount();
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
        tookSinceJoin = true;
        SenderId id;
        id.address = ntohl(sender);
        id.port = senderPort;
        // Whatever goes wrong with one datagram costs only that datagram.
        try {
            // One sender is played; the others' datagrams are only counted (and do not choose
            // the adapter the stream is kept on).
            if (!PassesSenderRule(id, buffer.get(), n, arrival, *intake))
                continue;
            spreadPending = false;
            NoteArrival(arrivedOn);
            watch.OnDatagram(arrival);
            const bool detectedBefore = streamDetected;
            TakeDatagram(*intake, buffer.get(), n);
            if (!detectedBefore)
                LockSenderOrNoteRefusal(id, buffer.get(), n, arrival, *intake);
            NoteService(*intake);
        } catch (...) {
        }
    }
    return 0;
}

void Reception::NoteService(const StreamIntake& intake) {
    // A service name, once the SDT has named the program played, changes seldom: the lock is
    // taken only when it does.
    const char* name = intake.ServiceName();
    if (std::strncmp(name, workerService, sizeof workerService - 1) == 0)
        return;
    std::snprintf(workerService, sizeof workerService, "%s", name);
    CAutoLock held(&statusLock);
    std::memcpy(serviceText, workerService, sizeof serviceText);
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
