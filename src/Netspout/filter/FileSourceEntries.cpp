// IFileSourceFilter: how the platform's RenderFile and AddSourceFilter hand a udp:// address to
// the filter that the protocol key names. The address is read by the plug-in's own rules; Load
// opens the reception and waits for the stream as the plug-in does, so that the graph can
// render the pin as soon as Load returns.
#include "DatagramSourceFilter.h"

#include "AddressOptions.h"
#include "AddressRefusal.h"
#include "AddressRules.h"
#include "DescriptionFile.h"
#include "DetectionWait.h"
#include "DatagramOutputPin.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The name as 8-bit text, or false when it holds a character outside ASCII or does not fit
// (an address the rules could take has at most maxAddressLength characters).
bool NarrowAddress(LPCOLESTR name, char* address, size_t size) {
    size_t i = 0;
    for (; name[i] != L'\0'; ++i) {
        if (i + 1 >= size || name[i] > 0x7F)
            return false;
        address[i] = static_cast<char>(name[i]);
    }
    address[i] = '\0';
    return true;
}

LPOLESTR CopyName(const std::wstring& name) {
    const size_t bytes = (name.size() + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy)
        std::memcpy(copy, name.c_str(), bytes);
    return copy;
}

} // namespace

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::Load(LPCOLESTR name, const AM_MEDIA_TYPE*) {
    if (!name)
        return E_POINTER;
    if (IsNamedStream(name))
        return LoadNamed(name);
    char address[AddressRules::maxAddressLength + 1];
    char server[AddressRules::serverSize];
    ReceptionConfig read;
    AddressOptions::QueryParts query = {};
    // The server must be an address (names are not resolved), read as the reception reads it.
    if (!NarrowAddress(name, address, sizeof address) || !AddressRules::IsUdpAddress(address) ||
        !AddressRules::ParseServer(address, server) || !read.SetServerText(server) ||
        !read.HasServerAddress())
        return E_INVALIDARG;
    {
        // A refused port or option is told by GetRefusal, as a failed open is.
        char why[ReceptionRefusalSize];
        if (DescribeAddressRefusal(address, why, sizeof why)) {
            CAutoLock access(&receptionAccess);
            std::memcpy(openRefusal, why, sizeof openRefusal);
            return E_INVALIDARG;
        }
    }
    const int port = AddressRules::ParsePort(address);
    AddressOptions::ParseQuery(address, &query);
    return OpenLoaded(name, server, port, query, {}, "");
}

HRESULT DatagramSourceFilter::OpenLoaded(LPCOLESTR name, const char* server, int port,
                                         const AddressOptions::QueryParts& query,
                                         DescribedFraming framing, const char* sessionName) {
    DatagramOutputPin* pin = OutputPin();
    if (!pin)
        return E_FAIL;
    {
        CAutoLock state(pStateLock());
        if (pin->IsConnected())
            return VFW_E_ALREADY_CONNECTED;
    }
    {
        // Server, port, interface, program, format, channels and framing change together, so the
        // reception opens once, on them.
        CAutoLock held(&configLock);
        if (!config.SetServerText(server))
            return E_INVALIDARG;
        config.SetPort(port);
        config.SetInterface(query.hasInterface ? query.chosen : AddressOptions::InterfaceChoice());
        config.SetLatencyMs(query.hasLatency ? query.latencyMs : 0);
        config.SetProgram(query.hasProgram ? query.program : 0);
        config.NamePcmFormat(query.hasFormat ? &query.format : nullptr);
        config.SetPcmChannels(query.hasChannels ? query.channels : PcmChannelChoice());
        config.SetDescription(framing, sessionName);
        configured = true;
    }
    const int latencyMs = query.hasLatency ? query.latencyMs : 0;
    ApplyLatency(latencyMs);
    {
        // The reception changes: the earlier name no longer describes what the pin delivers.
        CAutoLock lock(&loadedNameLock);
        loadedName.clear();
    }
    const HRESULT opened = Reopen();
    if (opened != S_OK) {
        // S_FALSE: the pin was connected meanwhile and the reception stays as it was; a
        // failure: the reception could not open (a unicast port another program holds).
        return opened == S_FALSE ? VFW_E_ALREADY_CONNECTED : opened;
    }
    // As the plug-in waits, and with no lock held: the worker takes the state lock to set the
    // pin's type. Without a stream the reception stays open: a stream that comes later can
    // still be rendered.
    if (!WaitForStreamDetection(this))
        return VFW_E_TIMEOUT;
    CAutoLock lock(&loadedNameLock);
    try {
        loadedName = name;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    {
        CAutoLock lock(&loadedNameLock);
        if (loadedName.empty())
            return E_FAIL;
        *name = CopyName(loadedName);
    }
    if (!*name)
        return E_OUTOFMEMORY;
    if (!type)
        return S_OK;
    CMediaType current;
    DatagramOutputPin* pin = OutputPin();
    HRESULT hr = pin ? pin->GetMediaType(&current) : E_FAIL;
    if (SUCCEEDED(hr))
        hr = CopyMediaType(type, &current);
    if (FAILED(hr)) {
        CoTaskMemFree(*name);
        *name = nullptr;
    }
    return hr;
}
