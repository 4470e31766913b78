// IReceptionOptions: the interface, the source, the watchdog, the named PCM format and the PCM
// channels of the reception, and its status. The source lives in the server text ("S@G"), so that
// SetServer and these calls name the same one. IQueueLevel: the queue's level alone, for the
// player's drift steering.
#include "DatagramSourceFilter.h"

#include "DatagramOutputPin.h"

#include "AddressOptions.h"
#include "PcmFormatText.h"

#include <cstdio>
#include <cstring>

namespace {

// "" is none; anything else must be an address of either family that a host can have.
bool ReadHost(const char* text, IpAddress* value) {
    const size_t length = strnlen(text, ReceptionAddressSize);
    *value = IpAddress();
    if (length == 0)
        return true;
    return length < static_cast<size_t>(ReceptionAddressSize) &&
           ParseHost(text, length, value, nullptr) && IsUnicastHost(*value);
}

bool ReadInterface(const char* text, AddressOptions::InterfaceChoice* choice) {
    const size_t length = strnlen(text, ReceptionAddressSize);
    return length < static_cast<size_t>(ReceptionAddressSize) &&
           AddressOptions::ParseInterfaceText(text, length, choice);
}

void WriteHost(const IpAddress& value, char* text) {
    text[0] = '\0';
    FormatIp(value, text, ReceptionAddressSize);
}

bool SameChoice(const AddressOptions::InterfaceChoice& a,
                const AddressOptions::InterfaceChoice& b) {
    return a.kind == b.kind && a.address == b.address && a.index == b.index &&
           std::strcmp(a.name, b.name) == 0;
}

} // namespace

HRESULT STDMETHODCALLTYPE
DatagramSourceFilter::SetReceptionOptions(const ReceptionOptions* options) {
    if (!options)
        return E_POINTER;
    AddressOptions::InterfaceChoice newInterface;
    IpAddress newSource;
    if (!ReadInterface(options->interfaceAddress, &newInterface) ||
        !ReadHost(options->source, &newSource) || options->watchdogSeconds < 0 ||
        options->watchdogSeconds > MaxWatchdogSeconds ||
        (options->latencyMs != 0 &&
         (options->latencyMs < MinLatencyMs || options->latencyMs > MaxLatencyMs)) ||
        options->program < 0 || options->program > MaxProgramNumber)
        return E_INVALIDARG;
    bool reopen = false;
    {
        // One read-modify-write: a SetServer on another thread is either wholly before or
        // wholly after it, never undone by it.
        CAutoLock held(&configLock);
        ReceptionConfig next = config;
        if (!next.SetSource(newSource))
            return E_INVALIDARG;
        next.SetInterface(newInterface);
        next.SetWatchdogSeconds(options->watchdogSeconds);
        next.SetLatencyMs(options->latencyMs);
        next.SetProgram(options->program);
        reopen = configured && (next.SourceHost() != config.SourceHost() ||
                                !SameChoice(next.ChosenInterface(), config.ChosenInterface()) ||
                                next.Program() != config.Program());
        config = next;
    }
    {
        // The watchdog applies to the open reception at once.
        CAutoLock access(&receptionAccess);
        if (reception) {
            reception->SetWatchdogSeconds(options->watchdogSeconds);
            reception->SetLatencyMs(options->latencyMs);
        }
    }
    ApplyLatency(options->latencyMs);
    return reopen ? Reopen() : S_OK;
}

void DatagramSourceFilter::ApplyLatency(int latencyMs) {
    if (DatagramOutputPin* pin = OutputPin())
        pin->SetLatency(static_cast<DWORD>(latencyMs ? latencyMs : DefaultLatencyMs));
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetReceptionOptions(ReceptionOptions* options) {
    if (!options)
        return E_POINTER;
    CAutoLock held(&configLock);
    FormatInterfaceChoice(config.ChosenInterface(), options->interfaceAddress);
    WriteHost(config.SourceHost(), options->source);
    options->watchdogSeconds = config.WatchdogSeconds();
    options->latencyMs = config.LatencyMs();
    options->program = config.Program();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetReceptionStatus(ReceptionStatus* status) {
    if (!status)
        return E_POINTER;
    {
        CAutoLock access(&receptionAccess);
        *status = reception ? reception->Status() : ReceptionStatus{-1, 0, ReceptionJoinNone};
    }
    if (DatagramOutputPin* pin = OutputPin()) {
        const PlayoutStatus queue = pin->QueueStatus();
        status->markMs = static_cast<int>(queue.markMs);
        status->queueLevelMs = static_cast<int>(queue.levelMs);
        status->averageBitRate = static_cast<int>(queue.shownBytesPerSec * 8u);
        status->drops = queue.dropped;
        status->refills = queue.underruns;
    }
    status->correctionPpm = outputCorrectionPpm;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::SetOutputCorrection(int ppm) {
    if (ppm < -1000000 || ppm > 1000000)
        return E_INVALIDARG;
    outputCorrectionPpm = ppm;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetReceptionCounts(ReceptionCounts* counts) {
    if (!counts)
        return E_POINTER;
    *counts = ReceptionCounts{0, 0, 0, 0, 0, -1};
    CAutoLock access(&receptionAccess);
    if (reception)
        reception->Counts(counts);
    return S_OK;
}

static_assert(ReceptionFormatSize == PcmFormatTextSize, "a format's text fits either");
static_assert(MaxPcmChannelNumber == MaxPcmChannels, "every channel of a format can be chosen");

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::SetPcmFormat(const char* format) {
    if (!format)
        return E_POINTER;
    const size_t length = strnlen(format, ReceptionFormatSize);
    PcmFormat named;
    if (length >= static_cast<size_t>(ReceptionFormatSize) ||
        (length > 0 && !ParsePcmFormat(format, length, &named)))
        return E_INVALIDARG;
    bool reopen = false;
    {
        CAutoLock held(&configLock);
        const PcmFormat* before = config.NamedPcmFormat();
        const bool changed = length == 0 ? before != nullptr : !before || *before != named;
        config.NamePcmFormat(length > 0 ? &named : nullptr);
        reopen = configured && changed;
    }
    return reopen ? Reopen() : S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetPcmFormat(char* format, int size) {
    if (!format)
        return E_POINTER;
    if (size < ReceptionFormatSize)
        return E_INVALIDARG;
    format[0] = '\0';
    CAutoLock held(&configLock);
    if (const PcmFormat* named = config.NamedPcmFormat())
        FormatPcmFormat(*named, format);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::SetPcmChannels(int first, int second) {
    if (first < 0 || first > MaxPcmChannelNumber || second < 0 || second > MaxPcmChannelNumber ||
        (first == 0 && second != 0) || (second != 0 && second == first))
        return E_INVALIDARG;
    const PcmChannelChoice choice = {first, second};
    bool reopen = false;
    {
        CAutoLock held(&configLock);
        reopen = configured && !(config.PcmChannels() == choice);
        config.SetPcmChannels(choice);
    }
    return reopen ? Reopen() : S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetPcmChannels(int* first, int* second) {
    if (!first || !second)
        return E_POINTER;
    CAutoLock held(&configLock);
    *first = config.PcmChannels().first;
    *second = config.PcmChannels().second;
    return S_OK;
}

// The queue's own numbers only: no reception lock, no status texts.
HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetQueueLevel(QueueLevel* level) {
    if (!level)
        return E_POINTER;
    *level = QueueLevel{};
    if (DatagramOutputPin* pin = OutputPin()) {
        const PlayoutStatus queue = pin->QueueStatus();
        *level = {static_cast<int>(queue.levelMs), static_cast<int>(queue.markMs), queue.underruns};
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetRefusal(char* text, int size) {
    if (!text)
        return E_POINTER;
    if (size < 1)
        return E_INVALIDARG;
    text[0] = '\0';
    CAutoLock access(&receptionAccess);
    if (reception)
        return reception->Refusal(text, size) ? S_OK : S_FALSE;
    if (openRefusal[0] == '\0')
        return S_FALSE;
    std::snprintf(text, static_cast<size_t>(size), "%s", openRefusal);
    return S_OK;
}
