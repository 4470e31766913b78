// The network source filter: a DirectShow source whose one output pin delivers the MPEG audio
// stream that its reception takes from a UDP socket.
//
// Threads: the filter is registered "Both", so its setters, getters and state changes may come
// from any thread at once. The configuration is copied whole under configLock; a reception is
// built from one copy and replaced whole under receptionLock.
// Lock order: receptionLock, then the state lock, then configLock or receptionAccess, then the
// reception's status board lock (StatusBoard's boardLock, held only to copy its texts). The
// worker of a reception takes the state lock (to set the pin's type) and the queue's lock,
// never receptionLock or receptionAccess, so a close can wait for it under receptionLock.
// directoryLock (the listing's session directory) is a leaf above only the directory's own
// tableLock, and Load waits for an announcement with no lock held.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "AddressOptions.h"
#include "ContractValues.h"
#include "IAnnouncedSessions.h"
#include "IDatagramSource.h"
#include "IQueueLevel.h"
#include "IReceptionOptions.h"
#include "Reception.h"
#include "ReceptionConfig.h"
#include "WinsockSession.h"
#include "streams.h"

#include <ocidl.h>

class DatagramOutputPin;
class SessionDirectory;
struct DescribedStream;

class DatagramSourceFilter : public CSource,
                             public IDatagramSource,
                             public IReceptionOptions,
                             public IQueueLevel,
                             public ISpecifyPropertyPages,
                             public IFileSourceFilter,
                             public IAnnouncedSessions,
                             public IAMFilterMiscFlags {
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
    HRESULT STDMETHODCALLTYPE GetRefusal(char* text, int size) override;
    HRESULT STDMETHODCALLTYPE SetOutputCorrection(int ppm) override;
    HRESULT STDMETHODCALLTYPE GetReceptionCounts(ReceptionCounts* counts) override;
    HRESULT STDMETHODCALLTYPE SetPcmFormat(const char* format) override;
    HRESULT STDMETHODCALLTYPE GetPcmFormat(char* format, int size) override;
    HRESULT STDMETHODCALLTYPE SetPcmChannels(int first, int second) override;
    HRESULT STDMETHODCALLTYPE GetPcmChannels(int* first, int* second) override;

    // IQueueLevel
    HRESULT STDMETHODCALLTYPE GetQueueLevel(QueueLevel* level) override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // IFileSourceFilter: a udp:// address, a .sdp file or a sap:// name, loaded the way the
    // platform's RenderFile does.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;

    // IAnnouncedSessions
    HRESULT STDMETHODCALLTYPE GetAnnouncedSessions(AnnouncedSessionEntry* entries, int max,
                                                   int* count) override;
    HRESULT STDMETHODCALLTYPE StopListening() override;

    // IAMFilterMiscFlags: a source, so the graph does not wait for an end of stream from us.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    static constexpr int AddressSize = Contract::serverTextSize;

protected:
    DatagramSourceFilter(LPUNKNOWN outer, HRESULT* phr);

    // Closes the open reception and opens one from the stored configuration: S_OK, or the
    // failure of the open with nothing left open.
    HRESULT OpenReception();
    // Stops the reception's worker and waits for its end, then leaves the group and closes the
    // socket.
    HRESULT CloseReception();
    // As OpenReception, unless the pin is connected (S_FALSE: the stored values take effect
    // at the next reconfiguration).
    HRESULT Reopen();

    // The queue's refill mark from a latency in milliseconds (0: the default).
    void ApplyLatency(int latencyMs);

    // Load's steps (FileSourceEntries.cpp, DescriptionLoad.cpp). The configuration of a Load
    // stored whole (unless the pin is connected), the reception opened on it and the stream
    // waited for, name kept once it came.
    HRESULT OpenLoaded(LPCOLESTR name, const char* server, int port,
                       const AddressOptions::QueryParts& query, DescribedFraming framing,
                       const char* sessionName);
    // A stream found by name (a description file or sap://NAME, with a closing
    // "?program=N" choosing the description's N-th media line), or the refusal that says why
    // not. name is kept as given; path is the name without the choice.
    HRESULT LoadNamed(LPCOLESTR name);
    // A session description file: the stream it names, or the refusal that says why not.
    HRESULT LoadDescriptionFile(LPCOLESTR name, LPCOLESTR path, int media);
    // sap://NAME: the first session announced under that name within a few seconds.
    HRESULT LoadAnnounced(LPCOLESTR name, LPCOLESTR path, int media);
    // The n bytes of a description: the stream its media line media (0: the first that plays)
    // names, or the refusal that says why not.
    HRESULT LoadDescription(LPCOLESTR name, const std::uint8_t* text, int length, int media);
    // The stream a description names, opened as Load opens an address.
    HRESULT LoadDescribed(LPCOLESTR name, const char* sessionName, const DescribedStream& stream);
    // A Load that opens nothing: the open reception closed, why kept as the refusal; nothing
    // changed (VFW_E_ALREADY_CONNECTED) while the pin is connected.
    HRESULT RefuseLoad(HRESULT hr, const char* why);

    // Pin 0, or null when it could not be created.
    DatagramOutputPin* OutputPin();
    // Whether a reception is open.
    bool HasReception();

private:
    // Under receptionLock.
    HRESULT OpenLocked();
    void CloseLocked();
    // Paused or running (on) or stopped: the reception's watchdog counts only while on. False,
    // and nothing changed, when on is asked with no stream detected.
    bool SetActive(bool on);

    // Declared first, so Winsock outlives every socket of the filter.
    WinsockSession winsock;

    CCritSec receptionLock;
    // The reception pointer, for the calls that only look at it or nudge it. Held briefly.
    CCritSec receptionAccess;
    std::unique_ptr<Reception> reception;
    // Paused or running; under receptionAccess, so a new reception starts with it.
    bool active = false;
    // Why the last open failed ("" when it opened), or why Load refused the port or an option;
    // under receptionAccess.
    char openRefusal[ReceptionRefusalSize] = "";

    CCritSec configLock;
    ReceptionConfig config;
    // A server has been set (SetServer or Load): only then do new options reopen.
    bool configured = false;

    // The address of the last Load that found a stream, empty when none.
    CCritSec loadedNameLock;
    std::wstring loadedName;

    // The session directory of the listing, open from the first GetAnnouncedSessions until
    // StopListening; a leaf lock, held while it opens, copies or closes.
    CCritSec directoryLock;
    std::unique_ptr<SessionDirectory> directory;

    // The player's drift correction, as it last told it, for the status.
    std::atomic<int> outputCorrectionPpm{0};
};
