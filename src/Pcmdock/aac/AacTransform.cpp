// The AAC decoder transform's streaming: ProcessInput until it is not accepting, ProcessOutput
// until it needs more input.
#include "AacTransform.h"

#include <mferror.h>
#include <vfwmsgs.h>

namespace {

// CLSID_CMSAACDecMFT, as Microsoft documents it (declared here: wmcodecdsp.h would bring its
// own MEDIASUBTYPE_RAW_AAC1 beside AacMediaTypes.h's).
constexpr CLSID AacDecoderTransform = {
    0x32d186a7, 0x218f, 0x4c75, {0x88, 0x76, 0xdd, 0x77, 0x27, 0x3a, 0x89, 0x99}};

// 2048 frames (HE-AAC's output per frame) of eight float channels.
constexpr DWORD LargestOutput = 2048 * 8 * 4;

} // namespace

HRESULT AacTransform::Create() {
    if (createResult != S_FALSE)
        return createResult;
    createResult = mf.Start();
    if (SUCCEEDED(createResult))
        createResult = CoCreateInstance(AacDecoderTransform, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IMFTransform, transform.PutVoid());
    if (SUCCEEDED(createResult))
        createResult = S_OK;
    return createResult;
}

HRESULT AacTransform::TestInput(const AacInputFormat& format) {
    HRESULT hr = Create();
    if (FAILED(hr))
        return hr;
    ComPtr<IMFMediaType> type;
    if (FAILED(hr = BuildMfInputType(mf, format, type.Put())))
        return hr;
    return transform->SetInputType(0, type.Get(), MFT_SET_TYPE_TEST_ONLY);
}

HRESULT AacTransform::SetFormat(const AacInputFormat& format) {
    HRESULT hr = Create();
    if (FAILED(hr))
        return hr;
    // A format set again while streaming (a new type on a sample, the first ADTS header) whose
    // output differs puts the new type on the next sample.
    const bool hadFormat = hasFormat;
    hasFormat = false;
    ComPtr<IMFMediaType> type;
    if (FAILED(hr = BuildMfInputType(mf, format, type.Put())))
        return hr;
    if (FAILED(hr = transform->SetInputType(0, type.Get(), 0)))
        return hr;
    PcmOutputFormat chosen;
    if (FAILED(hr = SetPcmOutputType(transform.Get(), &chosen)))
        return hr;
    if (FAILED(hr = ReadStreamInfo()))
        return hr;
    formatChanged = formatChanged || (hadFormat && !(chosen == output));
    output = chosen;
    hasFormat = true;
    return S_OK;
}

void AacTransform::Clear() {
    hasFormat = false;
    formatChanged = false;
    ownBuffer.Reset();
    // The types stay set: Wine's transform reads a null type given to clear them. The next
    // connection sets its own.
}

HRESULT AacTransform::ReadStreamInfo() {
    HRESULT hr = transform->GetOutputStreamInfo(0, &streamInfo);
    if (FAILED(hr))
        return hr;
    ownBuffer.Reset();
    if (streamInfo.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES)
        return S_OK;
    const DWORD capacity = streamInfo.cbSize > LargestOutput ? streamInfo.cbSize : LargestOutput;
    return mf.CreateMemoryBuffer(capacity, ownBuffer.Put());
}

// A new sample around our buffer for each output: a sample keeps the time it was given, and
// one the transform left unstamped must not show the time of the output before.
HRESULT AacTransform::OwnSample(ComPtr<IMFSample>& sample) {
    HRESULT hr = ownBuffer->SetCurrentLength(0);
    if (SUCCEEDED(hr))
        hr = mf.CreateSample(sample.Put());
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(ownBuffer.Get());
    return hr;
}

HRESULT AacTransform::Decode(const BYTE* data, long length, const LONGLONG* time,
                             const LONGLONG* duration, DecodedAudio& sink) {
    if (!hasFormat)
        return VFW_E_NOT_CONNECTED;
    ComPtr<IMFSample> sample;
    const DWORD size = static_cast<DWORD>(length);
    HRESULT hr = mf.CreateFilledSample(data, size, size, sample.Put());
    if (FAILED(hr))
        return hr;
    if (time)
        sample->SetSampleTime(*time);
    if (duration)
        sample->SetSampleDuration(*duration);
    hr = transform->ProcessInput(0, sample.Get(), 0);
    if (hr == MF_E_NOTACCEPTING) {
        // Full: what it holds comes out first, then it takes the sample.
        if (FAILED(hr = PullOutput(sink)))
            return hr;
        hr = transform->ProcessInput(0, sample.Get(), 0);
    }
    if (FAILED(hr))
        return hr;
    return PullOutput(sink);
}

HRESULT AacTransform::Drain(DecodedAudio& sink) {
    if (!hasFormat)
        return S_OK;
    HRESULT hr = transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    if (FAILED(hr))
        return hr;
    return PullOutput(sink);
}

void AacTransform::Flush() {
    if (hasFormat)
        transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
}

void AacTransform::BeginStreaming() {
    if (!hasFormat)
        return;
    transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
}

void AacTransform::EndStreaming() {
    if (!hasFormat)
        return;
    transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
}

// Every output the transform has ready; S_OK once it needs more input.
HRESULT AacTransform::PullOutput(DecodedAudio& sink) {
    // Bounded: a transform that never asks for input again must not hold the stream for ever.
    for (int round = 0; round < 4096; ++round) {
        MFT_OUTPUT_DATA_BUFFER out = {};
        ComPtr<IMFSample> own;
        HRESULT hr = ownBuffer ? OwnSample(own) : S_OK;
        if (FAILED(hr))
            return hr;
        out.pSample = own.Get();
        DWORD status = 0;
        hr = transform->ProcessOutput(0, 1, &out, &status);
        ComPtr<IMFCollection> events(out.pEvents);
        // A sample the transform provided is ours to release.
        ComPtr<IMFSample> provided(own ? nullptr : out.pSample);
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT)
            return S_OK;
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
            // The output type is gone: the transform's new offer takes its place.
            PcmOutputFormat previous = output;
            if (FAILED(hr = SetPcmOutputType(transform.Get(), &output)))
                return hr;
            if (FAILED(hr = ReadStreamInfo()))
                return hr;
            formatChanged = formatChanged || !(output == previous);
            continue;
        }
        if (FAILED(hr))
            return hr;
        if (out.pSample && FAILED(hr = TakeOutput(out.pSample, sink)))
            return hr;
    }
    return S_OK;
}

HRESULT AacTransform::TakeOutput(IMFSample* sample, DecodedAudio& sink) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = sample->ConvertToContiguousBuffer(buffer.Put());
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(hr = buffer->Lock(&data, nullptr, &length)))
        return hr;
    LONGLONG time = 0;
    const bool stamped = SUCCEEDED(sample->GetSampleTime(&time));
    const bool first = formatChanged;
    formatChanged = false;
    hr = length > 0
             ? sink.Take(data, static_cast<long>(length), stamped ? &time : nullptr, output, first)
             : S_OK;
    buffer->Unlock();
    if (length == 0)
        formatChanged = first;
    return hr;
}
