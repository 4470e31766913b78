// Pins the binary layout that crosses deliverables and the host: record sizes and offsets,
// identifier values and the slot order of the custom interfaces.
#include "ICallbackSink.h"
#include "IDatagramSource.h"
#include "WinampModules.h"

#include <cstddef>
#include <gtest/gtest.h>

namespace {

std::string GuidText(const GUID& g)
{
    wchar_t text[64];
    StringFromGUID2(g, text, 64);
    char narrow[64];
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

TEST(Layout, IdentifierValues)
{
    EXPECT_EQ(GuidText(IID_IDatagramSource), "{5716DFC4-F989-4E61-B7A1-9DC641FD5451}");
    EXPECT_EQ(GuidText(CLSID_DatagramSourceFilter), "{9A23B481-2C70-409F-94D6-F6B9769B805E}");
    EXPECT_EQ(GuidText(CLSID_SourcePropertyPage), "{1ED116CA-2725-42E3-8E25-21A2DDC83866}");
    EXPECT_EQ(GuidText(IID_ICallbackSink), "{40A53790-0707-48B0-B25D-CC2C001D6791}");
    EXPECT_EQ(GuidText(CLSID_CallbackSinkFilter), "{AAC85632-975F-4101-8254-88A657693692}");
}

TEST(Layout, SinkFormatIsThreeInts)
{
    EXPECT_EQ(sizeof(SinkFormat), 12u);
    EXPECT_EQ(offsetof(SinkFormat, sampleRate), 0u);
    EXPECT_EQ(offsetof(SinkFormat, channels), 4u);
    EXPECT_EQ(offsetof(SinkFormat, bitsPerSample), 8u);
}

TEST(Layout, InModuleFields)
{
    struct Field {
        size_t offset;
        size_t expected;
    };
    const Field fields[] = {
        {offsetof(In_Module, version), 0},        {offsetof(In_Module, description), 4},
        {offsetof(In_Module, hMainWindow), 8},    {offsetof(In_Module, hDllInstance), 12},
        {offsetof(In_Module, FileExtensions), 16}, {offsetof(In_Module, is_seekable), 20},
        {offsetof(In_Module, UsesOutputPlug), 24}, {offsetof(In_Module, Config), 28},
        {offsetof(In_Module, About), 32},          {offsetof(In_Module, Init), 36},
        {offsetof(In_Module, Quit), 40},           {offsetof(In_Module, GetFileInfo), 44},
        {offsetof(In_Module, InfoBox), 48},        {offsetof(In_Module, IsOurFile), 52},
        {offsetof(In_Module, Play), 56},           {offsetof(In_Module, Pause), 60},
        {offsetof(In_Module, UnPause), 64},        {offsetof(In_Module, IsPaused), 68},
        {offsetof(In_Module, Stop), 72},           {offsetof(In_Module, GetLength), 76},
        {offsetof(In_Module, GetOutputTime), 80},  {offsetof(In_Module, SetOutputTime), 84},
        {offsetof(In_Module, SetVolume), 88},      {offsetof(In_Module, SetPan), 92},
        {offsetof(In_Module, SAVSAInit), 96},      {offsetof(In_Module, SAVSADeInit), 100},
        {offsetof(In_Module, SAAddPCMData), 104},  {offsetof(In_Module, SAGetMode), 108},
        {offsetof(In_Module, SAAdd), 112},         {offsetof(In_Module, VSAAddPCMData), 116},
        {offsetof(In_Module, VSAGetMode), 120},    {offsetof(In_Module, VSAAdd), 124},
        {offsetof(In_Module, VSASetInfo), 128},    {offsetof(In_Module, dsp_isactive), 132},
        {offsetof(In_Module, dsp_dosamples), 136}, {offsetof(In_Module, EQSet), 140},
        {offsetof(In_Module, SetInfo), 144},       {offsetof(In_Module, outMod), 148},
    };
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        EXPECT_EQ(fields[i].offset, fields[i].expected) << "field " << i;
    EXPECT_EQ(sizeof(In_Module), 152u);
}

TEST(Layout, OutModuleFields)
{
    const size_t offsets[] = {
        offsetof(Out_Module, version),       offsetof(Out_Module, description),
        offsetof(Out_Module, id),            offsetof(Out_Module, hMainWindow),
        offsetof(Out_Module, hDllInstance),  offsetof(Out_Module, Config),
        offsetof(Out_Module, About),         offsetof(Out_Module, Init),
        offsetof(Out_Module, Quit),          offsetof(Out_Module, Open),
        offsetof(Out_Module, Close),         offsetof(Out_Module, Write),
        offsetof(Out_Module, CanWrite),      offsetof(Out_Module, IsPlaying),
        offsetof(Out_Module, Pause),         offsetof(Out_Module, SetVolume),
        offsetof(Out_Module, SetPan),        offsetof(Out_Module, Flush),
        offsetof(Out_Module, GetOutputTime), offsetof(Out_Module, GetWrittenTime),
    };
    for (size_t i = 0; i < sizeof offsets / sizeof offsets[0]; ++i)
        EXPECT_EQ(offsets[i], 4 * i) << "field " << i;
    EXPECT_EQ(sizeof(Out_Module), 80u);
}

// Slot order of the custom interfaces: an implementation records which slot was called, and
// the test calls each slot through the raw vtable as a client built elsewhere would.
struct SlotSource : IDatagramSource {
    int last = -1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetServer(const char*, int) override { return last = 3; }
    HRESULT STDMETHODCALLTYPE GetServer(char*, int*) override { return last = 4; }
    int GetDroppedCount() override { return last = 5; }
    int GetBufferedCount() override { return last = 6; }
    bool IsStreamDetected() override { return (last = 7) != 0; }
};

void** Vtable(void* object) { return *static_cast<void***>(object); }

TEST(Layout, DatagramSourceSlots)
{
    SlotSource source;
    void** slots = Vtable(static_cast<IDatagramSource*>(&source));
    using ComSet = HRESULT(STDMETHODCALLTYPE*)(void*, const char*, int);
    using ComGet = HRESULT(STDMETHODCALLTYPE*)(void*, char*, int*);
    EXPECT_EQ(reinterpret_cast<ComSet>(slots[3])(&source, "x", 1), 3);
    EXPECT_EQ(reinterpret_cast<ComGet>(slots[4])(&source, nullptr, nullptr), 4);
    // The counters use the compiler's member calling convention, reached through the
    // declaration only; their slots follow the two COM methods.
    IDatagramSource* i = &source;
    EXPECT_EQ(i->GetDroppedCount(), 5);
    EXPECT_EQ(source.last, 5);
    EXPECT_EQ(i->GetBufferedCount(), 6);
    EXPECT_TRUE(i->IsStreamDetected());
    EXPECT_EQ(source.last, 7);
    EXPECT_EQ(sizeof(bool), 1u);
}

struct SlotCallback : ISampleCallback {
    void Reserved(int, int) override {}
    int OnSample(BYTE*, int length) override { return length; }
};

TEST(Layout, SampleCallbackSlots)
{
    SlotCallback callback;
    void** slots = Vtable(static_cast<ISampleCallback*>(&callback));
    // Slot 1 is OnSample in the member calling convention (this in ECX on i686).
    using OnSampleFn = int(__thiscall*)(void*, BYTE*, int);
    EXPECT_EQ(reinterpret_cast<OnSampleFn>(slots[1])(&callback, nullptr, 42), 42);
}

} // namespace
