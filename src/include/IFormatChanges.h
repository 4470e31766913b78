// The network source's narrow interface, on its output pin, for the program that plays its
// output: how often the stream's format (sample rate, channel count or layer) has changed in
// the samples the pin delivered. The plug-in reads it for every decoded sample on the graph's
// streaming thread, so it is one counter and nothing more; the new format is the pin's offered
// type (its first media type) from the change on.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {5B15CA01-D54A-4A2A-95D3-27278B3E78A4}
inline constexpr IID IID_IFormatChanges = {
    0x5b15ca01, 0xd54a, 0x4a2a, {0x95, 0xd3, 0x27, 0x27, 0x8b, 0x3e, 0x78, 0xa4}};

struct IFormatChanges : public IUnknown {
    // S_OK and the changes delivered since the pin was made: the count grows as the streaming
    // thread takes the first packet of a new format, before that packet's sample is delivered
    // downstream. E_POINTER for a null pointer. Any thread.
    virtual HRESULT STDMETHODCALLTYPE GetFormatChanges(LONG* changes) = 0;
};
