#include "SourceProbe.h"

#include "BenchClock.h"
#include "TaskMediaType.h"

#include <mmreg.h>

namespace {

constexpr double DetectLimitSeconds = 10.0;
// The queue has settled when its count holds this long; the whole wait is bounded.
constexpr double SettleSeconds = 0.15;
constexpr double SettleLimitSeconds = 3.0;

} // namespace

bool SourceProbe::Open(const std::string& host, int port, std::string& error) {
    HRESULT hr = CoCreateInstance(CLSID_DatagramSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, filter.PutVoid());
    if (FAILED(hr)) {
        error = "cannot create the network source filter (is Netspout.ax registered?)";
        return false;
    }
    if (FAILED(filter->QueryInterface(IID_IDatagramSource, source.PutVoid()))) {
        error = "the filter has no IDatagramSource";
        return false;
    }
    if (FAILED(source->SetServer(host.c_str(), port))) {
        error = "SetServer failed";
        return false;
    }
    double start = NowSeconds();
    while (!source->IsStreamDetected()) {
        if (NowSeconds() - start > DetectLimitSeconds) {
            error = "the stream was not detected";
            return false;
        }
        Sleep(20);
    }
    return true;
}

int SourceProbe::QueueLimit() {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(filter->EnumPins(pins.Put())) || pins->Next(1, pin.Put(), nullptr) != S_OK ||
        FAILED(pin->EnumMediaTypes(types.Put())))
        return 0;
    TaskMediaType type;
    if (types->Next(1, type.Put(), nullptr) != S_OK || type.Get()->cbFormat < sizeof(WAVEFORMATEX))
        return 0;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type.Get()->pbFormat);
    return static_cast<int>((format->nAvgBytesPerSec * 6u) >> 10);
}

bool SourceProbe::Reset() {
    filter->Stop();
    return SUCCEEDED(filter->Pause()) && source->GetBufferedCount() == 0;
}

void SourceProbe::Settle(int& buffered, int& dropped) {
    double start = NowSeconds();
    int seen = source->GetBufferedCount();
    double steadySince = start;
    while (NowSeconds() - start < SettleLimitSeconds &&
           NowSeconds() - steadySince < SettleSeconds) {
        Sleep(5);
        int now = source->GetBufferedCount();
        if (now != seen) {
            seen = now;
            steadySince = NowSeconds();
        }
    }
    buffered = source->GetBufferedCount();
    dropped = source->GetDroppedCount();
}

void SourceProbe::Close() {
    if (filter)
        filter->Stop();
    source.Reset();
    filter.Reset();
}
