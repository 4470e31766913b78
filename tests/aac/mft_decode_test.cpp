// The platform's AAC decoder transform (CLSID_CMSAACDecMFT) decodes an ADTS stream made by
// ffmpeg into 16-bit PCM that matches ffmpeg's own decode. Under Wine the transform runs on
// GStreamer, so this fails when no GStreamer AAC decoder is installed for this architecture.
#include "support.h"

#include "AacFixtures.h"

#include "ComPtr.h"

#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>
#include <wmcodecdsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const UINT32 kRate = 44100;
const UINT32 kChannels = 2;

// The MFT's user data: the part of HEAACWAVEINFO after its WAVEFORMATEX (payload type 1,
// ADTS; profile 0xFE, not specified), then the AudioSpecificConfig of AAC-LC, 44.1 kHz,
// stereo.
std::vector<uint8_t> AdtsUserData() {
    return {0x01, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x10};
}

HRESULT SetInputType(IMFTransform* mft) {
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.Put());
    if (FAILED(hr))
        return hr;
    const std::vector<uint8_t> userData = AdtsUserData();
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, kRate);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, kChannels);
    type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    type->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 1);
    type->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0xFE);
    type->SetBlob(MF_MT_USER_DATA, userData.data(), static_cast<UINT32>(userData.size()));
    return mft->SetInputType(0, type.Get(), 0);
}

HRESULT SetPcmOutputType(IMFTransform* mft) {
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.Put());
    if (FAILED(hr))
        return hr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, kRate);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, kChannels);
    type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 2 * kChannels);
    type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 2 * kChannels * kRate);
    return mft->SetOutputType(0, type.Get(), 0);
}

HRESULT MakeSample(const uint8_t* data, DWORD size, DWORD capacity, IMFSample** sample) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(capacity, buffer.Put());
    if (FAILED(hr))
        return hr;
    if (size > 0) {
        BYTE* p = nullptr;
        if (FAILED(hr = buffer->Lock(&p, nullptr, nullptr)))
            return hr;
        std::memcpy(p, data, size);
        buffer->Unlock();
    }
    buffer->SetCurrentLength(size);
    if (FAILED(hr = MFCreateSample(sample)))
        return hr;
    return (*sample)->AddBuffer(buffer.Get());
}

void AppendSamplePcm(IMFSample* sample, std::vector<int16_t>* pcm) {
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(sample->ConvertToContiguousBuffer(buffer.Put()), S_OK);
    BYTE* p = nullptr;
    DWORD length = 0;
    ASSERT_EQ(buffer->Lock(&p, nullptr, &length), S_OK);
    const size_t first = pcm->size();
    pcm->resize(first + length / 2);
    std::memcpy(pcm->data() + first, p, length / 2 * 2);
    buffer->Unlock();
}

// Takes every output the transform has ready; S_OK once it asks for more input.
HRESULT DrainOutput(IMFTransform* mft, std::vector<int16_t>* pcm) {
    MFT_OUTPUT_STREAM_INFO info = {};
    HRESULT hr = mft->GetOutputStreamInfo(0, &info);
    if (FAILED(hr))
        return hr;
    const bool providesSamples = (info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0;
    for (;;) {
        MFT_OUTPUT_DATA_BUFFER out = {};
        ComPtr<IMFSample> own;
        if (!providesSamples) {
            const DWORD capacity = info.cbSize > 0 ? info.cbSize : 1024 * 2 * kChannels * 2;
            if (FAILED(hr = MakeSample(nullptr, 0, capacity, own.Put())))
                return hr;
            out.pSample = own.Get();
        }
        DWORD status = 0;
        hr = mft->ProcessOutput(0, 1, &out, &status);
        if (out.pEvents)
            out.pEvents->Release();
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT)
            return S_OK;
        if (FAILED(hr))
            return hr;
        AppendSamplePcm(out.pSample, pcm);
        if (providesSamples)
            out.pSample->Release();
    }
}

TEST(AacDecoderMft, DecodesAdtsLikeFfmpeg) {
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
    {
        ComPtr<IMFTransform> mft;
        ASSERT_EQ(CoCreateInstance(CLSID_CMSAACDecMFT, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IMFTransform, mft.PutVoid()),
                  S_OK)
            << "no AAC decoder transform, or no GStreamer AAC decoder behind it";
        ASSERT_EQ(SetInputType(mft.Get()), S_OK);
        ASSERT_EQ(SetPcmOutputType(mft.Get()), S_OK);

        const Frames frames = AdtsFrames();
        ASSERT_GT(frames.size(), 300u);
        std::vector<int16_t> pcm;
        for (const auto& frame : frames) {
            ComPtr<IMFSample> sample;
            const DWORD size = static_cast<DWORD>(frame.size());
            ASSERT_EQ(MakeSample(frame.data(), size, size, sample.Put()), S_OK);
            HRESULT hr = mft->ProcessInput(0, sample.Get(), 0);
            if (hr == MF_E_NOTACCEPTING) {
                ASSERT_EQ(DrainOutput(mft.Get(), &pcm), S_OK);
                hr = mft->ProcessInput(0, sample.Get(), 0);
            }
            ASSERT_EQ(hr, S_OK);
            ASSERT_EQ(DrainOutput(mft.Get(), &pcm), S_OK);
        }
        ASSERT_EQ(mft->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
        ASSERT_EQ(DrainOutput(mft.Get(), &pcm), S_OK);

        const std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("a44_128.raw"));
        ASSERT_FALSE(ref.empty());
        // Both sides are FFmpeg's AAC decoder: every frame comes out, none is added, and the
        // samples agree but for rounding (avdec_aac_fixed, the fallback, differs by 2).
        EXPECT_EQ(pcm.size(), ref.size());
        const test::PcmMatch m = test::ComparePcm(pcm, ref, kChannels, 4096);
        ASSERT_TRUE(m.aligned);
        EXPECT_EQ(m.offset, 0);
        EXPECT_EQ(m.framesCompared, ref.size() / kChannels);
        EXPECT_LE(m.maxDiff, 2);
    }
    MFShutdown();
}

} // namespace
