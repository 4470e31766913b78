// One open reception: its socket bound on the port, its group's joins and their plan, the
// search for the stream and the receive worker that hands the stream's bytes to the queue of
// its target, and the status board that tells of its senders. Built whole from one
// configuration and never changed: a new configuration is a new Reception. Closing stops the
// worker and waits for it, then leaves the group and closes the socket, so the socket's handle
// value cannot be handed to another socket while the worker may still use it.
//
// Threads, as the members below are grouped: the owner's thread opens, closes and destroys
// it; any thread may call the status calls, Nudge and the two setters while the owner keeps it
// alive; the worker runs the receive loop and calls the target.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <memory>

#include "ArrivalCounts.h"
#include "ArrivalInterfaceReceiver.h"
#include "DatagramOrder.h"
#include "FecPorts.h"
#include "GroupJoins.h"
#include "AacStream.h"
#include "Handles.h"
#include "IReceptionOptions.h"
#include "JoinPlan.h"
#include "Mpeg1Format.h"
#include "OneSenderRule.h"
#include "PcmPayloadType.h"
#include "ReceptionConfig.h"
#include "SenderOrigins.h"
#include "StatusBoard.h"
#include "UniqueSocket.h"
#include "WorkerThread.h"

class FecMatrix;
class StreamIntake;
struct Datagram;

// What a reception delivers into: the pin that owns the queue. Called by the worker only.
class StreamTarget {
public:
    // The detected stream's format: false refuses it (the search goes on). The worker may
    // take the filter's state lock in it.
    virtual bool AdoptStreamType(const MpegAudioFormat& format) = 0;
    // The same for a PCM stream, whose bytes come as 16-bit little-endian samples.
    virtual bool AdoptPcmType(const PcmFormat& format) = 0;
    // The same for an AAC stream, whose bytes come as the intake hands them on.
    virtual bool AdoptAacType(const AacStream& stream) = 0;
    // The stream is detected: its bytes are taken from now on, also before the first Pause.
    virtual void BeginStream() = 0;
    // length bytes of the stream, in order.
    virtual void DeliverStream(const BYTE* bytes, int length) = 0;
    // After detection: the stream's bytes from the next DeliverStream's byte at on are of
    // another format (sample rate, channel count or layer), which the next header of the
    // stream confirmed.
    virtual void ChangeStreamType(const MpegAudioFormat& format, int at) = 0;

protected:
    ~StreamTarget() = default;
};

class Reception : private WorkerThread {
public:
    // The owner's thread.
    Reception(const ReceptionConfig& config, StreamTarget& target);
    // Closes.
    ~Reception() override;
    // Binds, joins and starts the worker: S_OK, or the failure of the first step that failed
    // (E_FAIL for a server that is no address, ReceptionConfig::HasServerAddress;
    // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for an interface that no adapter has) with nothing
    // left open. Once.
    HRESULT Open();
    // Stops the worker and waits for it, leaves the group, closes the socket; again: nothing.
    void Close();

    // Any thread, while the owner keeps the reception alive.
    // The worker looks at its state again now (the watchdog's seconds, whether it counts).
    void Nudge();
    // The watchdog counts only while the filter is paused or running.
    void SetWatching(bool on);
    void SetWatchdogSeconds(int seconds);
    // The playout latency in milliseconds (0: the default), which pays for the time datagrams
    // are held to be put back in order.
    void SetLatencyMs(int ms);
    bool IsStreamDetected() const { return streamDetected; }
    ReceptionStatus Status() const;
    // What was received and why it is not played (IReceptionOptions::GetRefusal): false and
    // "" when nothing was received, or once the stream is detected.
    bool Refusal(char* text, int size) const;
    // The played sender's lost, reordered and duplicate datagrams and its jitter.
    void Counts(ReceptionCounts* counts) const {
        arrivalCounts.CopyTo(counts);
        counts->fec = fecRepair;
    }

protected:
    // The worker's thread.
    // The receive loop (WorkerThread).
    DWORD Execute() override;
    SOCKET Socket() const { return socket.Get(); }

private:
    // The owner's thread.
    // A new socket into target, bound on port as the stream's socket is: shared for a group,
    // ours alone for a unicast server. Also the worker's, for the FEC ports.
    HRESULT Bind(UniqueSocket& target, int port) const;

    // The worker's thread.
    // Nothing waiting on the socket: sleeps until a datagram, the stop request, a nudge or the
    // plan's next step, and takes that step. False on stop.
    bool WaitForNext();
    // One received datagram of n bytes from sender and senderPort, taken at arrival on
    // interface index arrivedOn.
    void TakeReceived(StreamIntake& intake, const BYTE* data, int n, const IpAddress& sender,
                      u_short senderPort, DWORD arrival, unsigned long arrivedOn);
    // The datagrams that may go on at now in order, each to TakeDatagram.
    void TakeInOrder(StreamIntake& intake, DWORD now);
    // One datagram: detection first, then its stream bytes to the target. True when it
    // revealed the stream; the caller then publishes streamDetected.
    bool TakeDatagram(StreamIntake& intake, const Datagram& datagram);
    // The one-sender rule for a datagram of id: true when it goes on to the stream (a foreign
    // one is counted on the board, a new played sender is followed).
    bool PassesSenderRule(const SenderId& id, const Datagram& datagram, DWORD now,
                          StreamIntake& intake);
    // After a datagram of id that the search for the stream took: the lock onto its sender
    // when it revealed the stream, otherwise what the refusal tells.
    void LockSenderOrNoteRefusal(SenderId id, const Datagram& datagram, DWORD now,
                                 const StreamIntake& intake, bool revealed);

    // The worker's thread (ReceptionFec.cpp): Pro-MPEG FEC beside an RTP transport stream.
    // Opens the FEC ports, once the stream is detected as one.
    void OpenFecPorts();
    // The datagrams waiting on the FEC ports, from the played sender's address: what they
    // rebuild goes on to the stream as if it had come.
    void TakeFecDatagrams(BYTE* buffer, int size);
    // A datagram of the played stream, kept for repairs; what it completes goes on after it.
    void KeepForFec(const StreamIntake& intake, const Datagram& datagram, DWORD arrival);
    void TakeRebuilt(DWORD now);
    // The hold FEC repair asks of the order within the latency (0: none), and what it then
    // repairs, for the status.
    unsigned FecHoldMs();

    // The owner's: made by Open before the worker runs and closed by Close after it has ended;
    // meanwhile the worker only reads them.
    const ReceptionConfig config;
    StreamTarget& target;
    UniqueSocket socket;
    // Signalled while a datagram may be waiting on the socket (a kernel event:
    // WSACloseEvent is CloseHandle).
    UniqueHandle datagramEvent;
    // Nudge's event: wakes the worker without a datagram.
    UniqueHandle wakeEvent;
    // The only sender taken for a unicast server; IpFamily::None takes anyone.
    IpAddress acceptedSender;
    // The chosen interface as the joins name it (an IPv4 address in host order, an IPv6
    // interface index; 0 as routed), and the address a unicast reception binds (IpFamily::None:
    // every one).
    std::uint32_t adapterKey = 0;
    IpAddress localAddress;
    bool opened = false;

    // Across threads: the worker sets streamDetected, any thread the watchdog's two values.
    std::atomic<bool> streamDetected{false};
    std::atomic<bool> watching{false};
    std::atomic<int> watchdogSeconds;
    std::atomic<unsigned> holdMs;
    // The latency itself, for the hold that FEC repair needs.
    std::atomic<int> latencyMs;
    // ReceptionFec: what the FEC repairs within the latency; written by the worker.
    std::atomic<int> fecRepair{ReceptionFecAbsent};

    // The owner joins and leaves, the worker changes them in between; their kind and the
    // plan's watchdog and stream adapter are read by the status (see their headers).
    GroupJoins joins;
    JoinPlan plan{joins};
    // Written by the worker, read by the status calls; its lock a leaf.
    StatusBoard board;
    // Written by the worker, read by the status calls; atomics, no lock.
    ArrivalCounts arrivalCounts;

    // The worker's alone (the receiver enabled by the owner before the worker runs).
    ArrivalInterfaceReceiver receiver;
    OneSenderRule senderRule;
    DatagramOrder order;
    SenderOrigins origins;
    unsigned orderHoldMs = 0;
    // Opened by the worker at detection, closed by the owner after the worker has ended.
    FecPorts fecPorts;
    std::unique_ptr<FecMatrix> fecMatrix;
};
