#include "PlayGraph.h"

#include "DecoderChain.h"
#include "Handles.h"
#include "IReceptionOptions.h"

#include <cstdio>

std::wstring HresultText(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return Widen(text);
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring Widen(const std::string& text) {
    std::wstring out;
    for (char c : text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

namespace {

// The class that "Source Filter" of HKEY_CLASSES_ROOT\path names.
HRESULT SourceOfKey(const std::wstring& path, CLSID* clsid, std::wstring* error) {
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.Put()) !=
        ERROR_SUCCESS) {
        *error = L"no key HKEY_CLASSES_ROOT\\" + path;
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    wchar_t text[128] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = REG_NONE;
    const LONG result = RegQueryValueExW(key.Get(), L"Source Filter", nullptr, &type,
                                         reinterpret_cast<BYTE*>(text), &size);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        *error = L"no \"Source Filter\" under HKEY_CLASSES_ROOT\\" + path;
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    HRESULT hr = CLSIDFromString(text, clsid);
    if (FAILED(hr))
        *error = std::wstring(L"\"Source Filter\" is no class identifier: ") + text;
    return hr;
}

} // namespace

HRESULT SourceForScheme(const std::wstring& address, CLSID* clsid, std::wstring* error) {
    const size_t colon = address.find(L':');
    // One letter before the colon is a drive, not a scheme: a file, whose extension names the
    // source.
    if (colon == std::wstring::npos || colon < 2) {
        const size_t dot = address.rfind(L'.');
        const size_t slash = address.find_last_of(L"\\/");
        if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
            *error = L"the address has no scheme and the file no extension";
            return E_INVALIDARG;
        }
        return SourceOfKey(L"Media Type\\Extensions\\" + address.substr(dot), clsid, error);
    }
    return SourceOfKey(address.substr(0, colon), clsid, error);
}

// What a failed Load means, in the filter's own words where it has them.
std::wstring LoadRefusal(IBaseFilter* source, HRESULT hr) {
    ComPtr<IReceptionOptions> options;
    char text[ReceptionRefusalSize] = "";
    if (SUCCEEDED(options.QueryFrom(source, IID_IReceptionOptions)) &&
        options->GetRefusal(text, sizeof text) == S_OK)
        return Widen(text) + L".";
    if (hr == VFW_E_TIMEOUT)
        return L"nothing was received within about 2 s.";
    if (hr == E_INVALIDARG)
        return L"the address is not udp://A.B.C.D:port/ (a numeric IPv4 server, port 1 to "
               L"65535).";
    return L"the source filter refused the address.";
}

HRESULT CreateLoadedSource(const CLSID& clsid, const std::wstring& address,
                           ComPtr<IBaseFilter>& source, std::wstring* error) {
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.PutVoid());
    if (FAILED(hr)) {
        *error = L"the source filter cannot be created: " + HresultText(hr);
        return hr;
    }
    ComPtr<IFileSourceFilter> file;
    hr = file.QueryFrom(source.Get(), IID_IFileSourceFilter);
    if (FAILED(hr)) {
        *error = L"the source filter has no IFileSourceFilter: " + HresultText(hr);
        return hr;
    }
    hr = file->Load(address.c_str(), nullptr);
    if (FAILED(hr))
        *error = L"Load answered " + HresultText(hr) + L": " + LoadRefusal(source.Get(), hr);
    return hr;
}

std::wstring DescribeChain(IBaseFilter* filter) {
    std::wstring chain;
    ComPtr<IBaseFilter> current = ComPtr<IBaseFilter>::Share(filter);
    // A graph of a source, a decoder and a renderer; the bound keeps a cycle from looping.
    for (int step = 0; current && step < 16; ++step) {
        FILTER_INFO info = {};
        if (SUCCEEDED(current->QueryFilterInfo(&info))) {
            // The answer's reference on the graph, not wanted here.
            ComPtr<IFilterGraph> graph(info.pGraph);
            if (!chain.empty())
                chain += L" -> ";
            chain += info.achName;
        }
        ComPtr<IPin> out = DecoderChain::FindPin(current.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> peer;
        if (!out || FAILED(out->ConnectedTo(peer.Put())))
            break;
        PIN_INFO pinInfo = {};
        if (FAILED(peer->QueryPinInfo(&pinInfo)))
            break;
        current = ComPtr<IBaseFilter>(pinInfo.pFilter);
    }
    return chain;
}
