// The scripted stand-in for the AAC decoder transform.
#include "ScriptedTransform.h"

#include <mfapi.h>
#include <mferror.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr CLSID AacDecoderTransform = {
    0x32d186a7, 0x218f, 0x4c75, {0x88, 0x76, 0xdd, 0x77, 0x27, 0x3a, 0x89, 0x99}};
constexpr UINT32 Frames = 1024;

struct Output {
    std::vector<int16_t> pcm;
    LONGLONG time;
    bool timed;
};

class ScriptedTransform : public IMFTransform {
public:
    explicit ScriptedTransform(const TransformScript& script) : script(script) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFTransform)) {
            *ppv = static_cast<IMFTransform*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    // IMFTransform: one stream each way.
    HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* a, DWORD* b, DWORD* c, DWORD* d) override {
        *a = *b = *c = *d = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* in, DWORD* out) override {
        *in = *out = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO* info) override {
        *info = {};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
        *info = {};
        info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES |
                        (script.providesSamples ? MFT_OUTPUT_STREAM_PROVIDES_SAMPLES : 0);
        info->cbSize = Frames * 2 * 4;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    // Float first, as Wine's; 16-bit PCM second unless the script offers float alone.
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD, DWORD index,
                                                     IMFMediaType** type) override {
        if (!hasInput)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (index > (script.floatOnly ? 0u : 1u))
            return MF_E_NO_MORE_TYPES;
        HRESULT hr = MFCreateMediaType(type);
        if (FAILED(hr))
            return hr;
        const bool isFloat = index == 0;
        (*type)->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        (*type)->SetGUID(MF_MT_SUBTYPE, isFloat ? MFAudioFormat_Float : MFAudioFormat_PCM);
        (*type)->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, isFloat ? 32 : 16);
        (*type)->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
        (*type)->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD, IMFMediaType* type, DWORD flags) override {
        if (!type)
            return E_POINTER;
        if (flags & MFT_SET_TYPE_TEST_ONLY)
            return S_OK;
        UINT32 r = 0;
        type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &r);
        rate = r;
        hasInput = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, IMFMediaType* type, DWORD) override {
        if (!type)
            return E_POINTER;
        GUID subtype = GUID_NULL;
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
        outputFloat = IsEqualGUID(subtype, MFAudioFormat_Float);
        hasOutput = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD* flags) override {
        *flags = MFT_INPUT_STATUS_ACCEPT_DATA;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
        if (message == MFT_MESSAGE_COMMAND_FLUSH)
            outputs.clear();
        if (message == MFT_MESSAGE_COMMAND_DRAIN)
            draining = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMFSample* sample, DWORD) override {
        if (!hasInput || !hasOutput)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        Output out;
        out.timed = SUCCEEDED(sample->GetSampleTime(&out.time));
        out.pcm.resize(Frames * 2);
        for (UINT32 i = 0; i < Frames; ++i) {
            out.pcm[2 * i] = static_cast<int16_t>(inputs);
            out.pcm[2 * i + 1] = static_cast<int16_t>(i);
        }
        ++inputs;
        outputs.push_back(std::move(out));
        draining = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                                            DWORD* status) override {
        *status = 0;
        if (count != 1)
            return E_INVALIDARG;
        const size_t keep = draining ? 0 : static_cast<size_t>(script.held);
        if (outputs.size() <= keep) {
            draining = false;
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        }
        if (delivered == script.streamChangeAt && !changed) {
            changed = true;
            rate *= 2;
            hasOutput = false;
            buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        if (!hasOutput)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        return Deliver(buffers[0]);
    }

private:
    HRESULT Deliver(MFT_OUTPUT_DATA_BUFFER& buffer) {
        const Output out = std::move(outputs.front());
        outputs.pop_front();
        const DWORD bytes = Frames * 2 * (outputFloat ? 4 : 2);
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> memory;
        HRESULT hr = S_OK;
        if (script.providesSamples) {
            if (buffer.pSample)
                return E_INVALIDARG;
            if (FAILED(hr = MFCreateSample(sample.Put())) ||
                FAILED(hr = MFCreateMemoryBuffer(bytes, memory.Put())) ||
                FAILED(hr = sample->AddBuffer(memory.Get())))
                return hr;
        } else {
            if (!buffer.pSample)
                return E_INVALIDARG;
            sample = ComPtr<IMFSample>::Share(buffer.pSample);
            if (FAILED(hr = sample->GetBufferByIndex(0, memory.Put())))
                return hr;
        }
        BYTE* p = nullptr;
        DWORD capacity = 0;
        if (FAILED(hr = memory->Lock(&p, &capacity, nullptr)))
            return hr;
        if (capacity < bytes) {
            memory->Unlock();
            return E_INVALIDARG;
        }
        for (size_t i = 0; i < out.pcm.size(); ++i) {
            if (outputFloat) {
                const float f = out.pcm[i] / 32768.0f;
                std::memcpy(p + i * 4, &f, 4);
            } else {
                std::memcpy(p + i * 2, &out.pcm[i], 2);
            }
        }
        memory->Unlock();
        memory->SetCurrentLength(bytes);
        if (out.timed)
            sample->SetSampleTime(out.time);
        ++delivered;
        if (script.providesSamples)
            buffer.pSample = sample.Detach();
        return S_OK;
    }

    std::atomic<ULONG> refs{1};
    const TransformScript script;
    UINT32 rate = 0;
    bool hasInput = false;
    bool hasOutput = false;
    bool outputFloat = false;
    bool draining = false;
    bool changed = false;
    int inputs = 0;
    int delivered = 0;
    std::deque<Output> outputs;
};

} // namespace

struct ScriptedTransformClass::Factory : public IClassFactory {
    explicit Factory(const TransformScript& script) : script(script) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Owned by ScriptedTransformClass, which revokes it before it goes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<IMFTransform> transform(new ScriptedTransform(script));
        ++madeCount;
        return transform->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    const TransformScript script;
    std::atomic<int> madeCount{0};
};

ScriptedTransformClass::ScriptedTransformClass(const TransformScript& script)
    : factory(new Factory(script)) {
    if (FAILED(CoRegisterClassObject(AacDecoderTransform, factory.get(), CLSCTX_INPROC_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)))
        cookie = 0;
}

ScriptedTransformClass::~ScriptedTransformClass() {
    if (cookie)
        CoRevokeClassObject(cookie);
}

int ScriptedTransformClass::Made() const {
    return factory->madeCount;
}
