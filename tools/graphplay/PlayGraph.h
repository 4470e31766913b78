// The steps that a DirectShow player's RenderFile takes for a URL, one at a time so that each
// can be seen: the protocol key's source filter, its Load, the graph, and the rendering of its
// output pin.
#pragma once

#include "ComPtr.h"

#include <dshow.h>

#include <string>

// The class that HKEY_CLASSES_ROOT\<scheme> "Source Filter" names for address's scheme (the text
// before its first ':'), or for a file name without one, the "Source Filter" of
// HKEY_CLASSES_ROOT\Media Type\Extensions\<.ext>. Fails with a description in error.
HRESULT SourceForScheme(const std::wstring& address, CLSID* clsid, std::wstring* error);

// Creates the source and loads the address through IFileSourceFilter, before the source joins
// a graph, as AddSourceFilter does.
HRESULT CreateLoadedSource(const CLSID& clsid, const std::wstring& address,
                           ComPtr<IBaseFilter>& source, std::wstring* error);

// The names of the filters from filter along the connections of its output pins, joined with
// " -> " (the first output pin at each step).
std::wstring DescribeChain(IBaseFilter* filter);

// 0x-prefixed hexadecimal.
std::wstring HresultText(HRESULT hr);

std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);
