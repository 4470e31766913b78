// One open reception: its socket bound on the port, its group membership, the watchdog, the
// search for the stream and the receive worker that hands the stream's bytes to the queue of
// its target. Built whole from one configuration and never changed: a new configuration is a
// new Reception. Closing stops the worker and waits for it, then leaves the group and closes
// the socket, so the socket's handle value cannot be handed to another socket while the
// worker may still use it.
//
// Threads: the owner's thread opens, closes and destroys it; any thread may call the status
// calls, Nudge and the two setters while the owner keeps it alive; the worker calls only the
// target.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstdint>

#include "ArrivalInterfaceReceiver.h"
#include "Handles.h"
#include "IReceptionOptions.h"
#include "Membership.h"
#include "Mpeg1Format.h"
#include "ReceptionConfig.h"
#include "RejoinWatchdog.h"
#include "OneSenderRule.h"
#include "UniqueSocket.h"
#include "WorkerThread.h"
#include "wxutil.h"

class PacketQueue;
class StreamIntake;

// What a reception delivers into: the pin that owns the queue.
class StreamTarget {
public:
    // The detected stream's format: false refuses it (the search goes on). Called by the
    // worker, which may take the filter's state lock in it.
    virtual bool AdoptStreamType(const MpegAudioFormat& format) = 0;
    virtual PacketQueue& Queue() = 0;

protected:
    ~StreamTarget() = default;
};

class Reception : private WorkerThread {
public:
    Reception(const ReceptionConfig& config, StreamTarget& target);
    // Closes.
    ~Reception() override;

    // Binds, joins and starts the worker: S_OK, or the failure of the first step that failed
    // (E_INVALIDARG for a server that is no numeric address) with nothing left open. Once.
    HRESULT Open();
    // Stops the worker and waits for it, leaves the group, closes the socket; again: nothing.
    void Close();

    // The worker looks at its state again now (the watchdog's seconds, whether it counts).
    void Nudge();
    // The watchdog counts only while the filter is paused or running.
    void SetWatching(bool on);
    void SetWatchdogSeconds(int seconds);

    bool IsStreamDetected() const { return streamDetected; }
    ReceptionStatus Status() const;
    // What was received and why it is not played (IReceptionOptions::GetRefusal): false and
    // "" when nothing was received, or once the stream is detected.
    bool Refusal(char* text, int size) const;

    // Numeric IPv4 text only: S_OK and whether it is a group (224.0.0.0 to 239.255.255.255),
    // E_FAIL for anything else (255.255.255.255 included), E_POINTER for null.
    static HRESULT IsMulticastAddress(const char* address, bool* multicast);

protected:
    // The receive loop (WorkerThread).
    DWORD Execute() override;
    SOCKET Socket() const { return socket.Get(); }

private:
    HRESULT Bind(bool multicast, u_long address);
    // The watchdog's leave and join of the group; false when a stop came meanwhile.
    bool Rejoin(bool sourceSpecific);
    // The group joined on every adapter that can carry it, besides the routed join.
    void SpreadJoin();
    // A datagram taken on interface index: the status names its adapter, and a spread join
    // keeps only that adapter's membership.
    void NoteArrival(unsigned long index);
    // One datagram of n bytes: detection first, then its stream bytes into the queue.
    void TakeDatagram(StreamIntake& intake, const BYTE* data, int n);
    void QueueBytes(const BYTE* bytes, int length);
    // After a datagram: the status's service name follows the transport stream's.
    void NoteService(const StreamIntake& intake);
    // The one-sender rule for a datagram of id: true when it goes on to the stream.
    bool PassesSenderRule(const SenderId& id, const BYTE* data, int n, DWORD now,
                          StreamIntake& intake);
    // After a datagram of id that the search for the stream took: the lock onto its sender
    // when it revealed the stream, otherwise what the refusal tells.
    void LockSenderOrNoteRefusal(SenderId id, const BYTE* data, int n, DWORD now,
                                 const StreamIntake& intake);

    const ReceptionConfig config;
    StreamTarget& target;
    UniqueSocket socket;
    // Signalled while a datagram may be waiting on the socket (a kernel event:
    // WSACloseEvent is CloseHandle).
    UniqueHandle datagramEvent;
    // Nudge's event: wakes the worker without a datagram.
    UniqueHandle wakeEvent;
    Membership membership;
    // The group joined (host order), for the watchdog's re-join.
    std::uint32_t group = 0;
    std::atomic<int> joinKind{ReceptionJoinNone};
    ArrivalInterfaceReceiver arrivalReceiver;
    // The adapter the last datagram came on (host order, 0: unknown) and its index.
    std::atomic<std::uint32_t> streamInterface{0};
    unsigned long streamIndex = 0;
    // When the adapter of streamIndex was last looked up: a failed look-up is tried again at
    // most once a second, not for every datagram.
    DWORD streamLookupTick = 0;
    RejoinWatchdog watch;
    // The only sender taken for a unicast server (network order); INADDR_ANY takes anyone.
    u_long acceptedSender = INADDR_ANY;
    bool opened = false;
    std::atomic<bool> streamDetected{false};
    std::atomic<bool> watching{false};
    std::atomic<int> watchdogSeconds;

    // The worker's alone.
    OneSenderRule senderRule;
    // The status's texts and counts, written by the worker and read by the status calls:
    // statusLock is held only to copy them (a leaf lock, after the filter's receptionAccess).
    mutable CCritSec statusLock;
    char lockedText[ReceptionSenderSize] = "";
    char foreignText[ReceptionSenderSize] = "";
    int foreignCount = 0;
    // Datagrams taken while no stream was detected, their last sender, and what the framing
    // found in them.
    int undetectedCount = 0;
    char undetectedSender[ReceptionSenderSize] = "";
    char framingRefusal[ReceptionRefusalSize] = "";
    // The transport stream's service name as the status shows it; the worker keeps its own
    // copy to see a change without the lock.
    char serviceText[ReceptionServiceSize] = "";
    char workerService[ReceptionServiceSize] = "";
};
