// The sample sink filter's custom interface, the callback class that its client implements,
// and the decoded-format record; shared by the sink module and its clients.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {40A53790-0707-48B0-B25D-CC2C001D6791}
inline constexpr IID IID_ICallbackSink = {
    0x40a53790, 0x0707, 0x48b0, {0xb2, 0x5d, 0xcc, 0x2c, 0x00, 0x1d, 0x67, 0x91}};
// {AAC85632-975F-4101-8254-88A657693692}
inline constexpr CLSID CLSID_CallbackSinkFilter = {
    0xaac85632, 0x975f, 0x4101, {0x82, 0x54, 0x88, 0xa6, 0x57, 0x69, 0x36, 0x92}};

// The PCM format of the sink's connection: 16-bit or 24-bit samples, packed (a 24-bit sample
// takes 3 bytes), little-endian and interleaved, so bitsPerSample is also the width of each.
struct SinkFormat {
    int sampleRate;
    int channels;
    int bitsPerSample;
};

// Not a COM interface: no reference counting; the sink never owns or frees it.
class ISampleCallback {
public:
    // Fixed on purpose (ContractValues.h): the first slot of the virtual table that clients
    // fill; never called, never renamed or removed.
    virtual void Reserved(int, int) = 0;
    // Called once per sample on the delivering thread with its PCM as it came, of the format
    // GetFormat reports; data is valid only during the call.
    virtual int OnSample(BYTE* data, int length) = 0;
    virtual ~ISampleCallback() {}
};

struct ICallbackSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCallback(ISampleCallback* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormat(SinkFormat* format) = 0;
};
