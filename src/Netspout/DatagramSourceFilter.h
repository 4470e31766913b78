// The network source filter: a DirectShow source whose one output pin delivers the MPEG audio
// datagrams that its receive worker takes from a UDP socket.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "ContractValues.h"
#include "IDatagramSource.h"
#include "IReceptionOptions.h"
#include "Membership.h"
#include "ReceptionWatch.h"
#include "UniqueSocket.h"
#include "WorkerThread.h"
#include "streams.h"

#include <ocidl.h>

class DatagramOutputPin;
class StreamIntake;

class DatagramSourceFilter : public CSource,
                             public IDatagramSource,
                             public IReceptionOptions,
                             public ISpecifyPropertyPages,
                             public IFileSourceFilter,
                             public WorkerThread {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    ~DatagramSourceFilter() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // A live source: while paused it answers VFW_S_CANT_CUE, so that nobody waits for the
    // renderers to be cued by data that only comes at the network's pace.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;

    // IDatagramSource
    HRESULT STDMETHODCALLTYPE SetServer(const char* address, int port) override;
    HRESULT STDMETHODCALLTYPE GetServer(char* address, int* port) override;
    int GetDroppedCount() override;
    int GetBufferedCount() override;
    bool IsStreamDetected() override;

    // IReceptionOptions
    HRESULT STDMETHODCALLTYPE SetReceptionOptions(const ReceptionOptions* options) override;
    HRESULT STDMETHODCALLTYPE GetReceptionOptions(ReceptionOptions* options) override;
    HRESULT STDMETHODCALLTYPE GetReceptionStatus(ReceptionStatus* status) override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // IFileSourceFilter: a udp:// address, loaded the way the platform's RenderFile does.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;

    static constexpr int AddressSize = Contract::serverTextSize;
    // The bytes of one packet in the queue (and one sample downstream) at most.
    static constexpr int MaxPacketSize = Contract::sampleSize;

protected:
    DatagramSourceFilter(LPUNKNOWN outer, HRESULT* phr);

    // Receiver: reception opens on SetServer and closes on the next one or at destruction.
    // OpenReception answers S_OK or a failure HRESULT and leaves nothing open on failure.
    HRESULT OpenReception();
    // Stops the worker and waits for its end, then leaves the group and closes the socket.
    HRESULT CloseReception();
    static HRESULT IsMulticastAddress(const char* address, bool* multicast);

    // WorkerThread: the receive loop.
    DWORD Execute() override;
    // The watchdog's leave and join of the group; false when a stop came meanwhile.
    bool Rejoin(SOCKET s, bool sourceSpecific);
    // Has the worker look at its state again (queueing, watchdog seconds) now.
    void WakeWorker();
    // Closes the reception and opens it with the stored values, unless the pin is connected
    // (S_FALSE: they take effect at the next reconfiguration).
    HRESULT Reopen();

    // Pin 0, or null when it could not be created.
    DatagramOutputPin* OutputPin();

    // The open reception's socket; CloseReception closes it only after the worker has ended.
    UniqueSocket receptionSocket;
    // Its value for the other threads (the worker takes it as it starts): an atomic copy, so
    // that no reader meets a half-written value. INVALID_SOCKET while no reception is open.
    std::atomic<SOCKET> socket{INVALID_SOCKET};
    // Signalled while a datagram may be waiting on the socket; none without a reception. A
    // socket event is a kernel event (WSACloseEvent is CloseHandle).
    UniqueHandle datagramEvent;
    // The server text as given: the server, or "S@G" for a source-specific group.
    char addressText[AddressSize] = "234.1.1.2";
    int port = Contract::defaultPort;
    // The local interface to join (or, for a unicast server, to bind) on, host order; 0 as
    // routed.
    std::uint32_t interfaceAddress = 0;
    std::atomic<int> watchdogSeconds{DefaultWatchdogSeconds};
    // The group the reception joined, as a record for the tests; INADDR_NONE when none.
    ip_mreq membership = {};
    // The join itself: the worker re-joins, the close leaves after the worker's end.
    Membership groupMembership;
    std::atomic<int> joinKind{ReceptionJoinNone};
    ReceptionWatch watch;
    // What the open reception joined (host order), for the watchdog's re-join: values stored
    // for the next open while the pin is connected must not reach it.
    std::uint32_t joinedGroup = 0;
    std::uint32_t joinedSource = 0;
    std::uint32_t joinedInterface = 0;
    // A reception is open (the watch describes it).
    std::atomic<bool> receptionOpen{false};
    std::atomic<bool> streamDetected{false};
    std::atomic<bool> queueingEnabled{false};
    CCritSec detectionLock;
    // The only sender taken for a unicast server (network order); INADDR_ANY takes anyone.
    std::atomic<u_long> acceptedSender{INADDR_ANY};

private:
    // The address of the last Load that found a stream (task-allocated), or null.
    LPOLESTR loadedName = nullptr;
    CCritSec loadedNameLock;

    // One datagram of n bytes from the receive buffer: detection, then queueing
    // (DatagramIntake.cpp); intake is the reception's framing and search state.
    void TakeDatagram(StreamIntake& intake, const BYTE* data, int n);
};
