// The platform's AAC decoder transform (CLSID_CMSAACDecMFT) as the filter drives it: the types
// set from the input pin's format, then input in, output out until the transform asks for
// more, a new output type where it changes its stream (SBR doubling the rate), flush and drain.
// Not thread-safe: the filter calls it under its stream lock, or while stopped.
#pragma once

#include "AacInputFormat.h"
#include "MediaFoundation.h"
#include "PcmOutputFormat.h"

#include <ComPtr.h>

#include <mftransform.h>

// Where the decoded output goes, one transform sample at a time.
class DecodedAudio {
public:
    // bytes of the transform's samples in format; time is the sample's start (100 ns) when the
    // transform stamped it, else null. formatChanged on the first sample of a new format.
    virtual HRESULT Take(const BYTE* data, long bytes, const LONGLONG* time,
                         const PcmOutputFormat& format, bool formatChanged) = 0;

protected:
    ~DecodedAudio() = default;
};

class AacTransform {
public:
    AacTransform() = default;
    AacTransform(const AacTransform&) = delete;
    AacTransform& operator=(const AacTransform&) = delete;

    // Starts Media Foundation and makes the transform, once; its failure again after that.
    HRESULT Create();
    // Whether the transform takes the format, without setting it.
    HRESULT TestInput(const AacInputFormat& format);
    // Sets the input type and the output type that follows from it.
    HRESULT SetFormat(const AacInputFormat& format);
    // Forgets the types: the pin was disconnected.
    void Clear();
    bool HasFormat() const { return hasFormat; }
    const PcmOutputFormat& Output() const { return output; }

    // One input sample in (time: its start, null when it has none), then every output it
    // makes handed to sink.
    HRESULT Decode(const BYTE* data, long length, const LONGLONG* time, const LONGLONG* duration,
                   DecodedAudio& sink);
    // The end of the stream: what the transform still holds, to sink.
    HRESULT Drain(DecodedAudio& sink);
    // Drops what the transform holds.
    void Flush();
    void BeginStreaming();
    void EndStreaming();

private:
    HRESULT ReadStreamInfo();
    HRESULT OwnSample(ComPtr<IMFSample>& sample);
    HRESULT PullOutput(DecodedAudio& sink);
    HRESULT TakeOutput(IMFSample* sample, DecodedAudio& sink);

    MediaFoundation mf; // before transform: shut down after the transform is released
    ComPtr<IMFTransform> transform;
    HRESULT createResult = S_FALSE; // S_FALSE: not tried yet
    bool hasFormat = false;
    bool formatChanged = false; // the next output sample is the first of a new format
    PcmOutputFormat output;
    MFT_OUTPUT_STREAM_INFO streamInfo = {};
    // The buffer of the samples we give ProcessOutput when the transform provides none.
    ComPtr<IMFMediaBuffer> ownBuffer;
};
