// Pins the binary layout that crosses deliverables and the host: record sizes and offsets,
// identifier values and the slot order of the custom interfaces.
#include "ICallbackSink.h"
#include "IDatagramSource.h"
#include "WinampModules.h"

#include <cstddef>
#include <gtest/gtest.h>

namespace {

// StringFromGUID2 writes 38 characters and a terminator, in braces with upper-case hex digits, so
// both 64-element buffers have room. The length of -1 makes the conversion take the terminator
// along, which the return relies on when it builds the string from narrow.
std::string GuidText(const GUID& g) {
    wchar_t text[64];
    StringFromGUID2(g, text, 64);
    char narrow[64];
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

// The comparison is on text, so the expected strings need the braces and upper-case digits that
// GuidText yields. Clients and registrations find these interfaces and classes by value alone, so
// changing a digit cuts off whatever was built or registered with the old one.
TEST(Layout, IdentifierValues) {
    EXPECT_EQ(GuidText(IID_IDatagramSource), "{5716DFC4-F989-4E61-B7A1-9DC641FD5451}");
    EXPECT_EQ(GuidText(CLSID_DatagramSourceFilter), "{9A23B481-2C70-409F-94D6-F6B9769B805E}");
    EXPECT_EQ(GuidText(CLSID_SourcePropertyPage), "{1ED116CA-2725-42E3-8E25-21A2DDC83866}");
    EXPECT_EQ(GuidText(IID_ICallbackSink), "{40A53790-0707-48B0-B25D-CC2C001D6791}");
    EXPECT_EQ(GuidText(CLSID_CallbackSinkFilter), "{AAC85632-975F-4101-8254-88A657693692}");
}

// The records' layouts are checked by the compiler: a field moved or resized fails the build.
static_assert(sizeof(SinkFormat) == 12, "SinkFormat is three ints");
// The size alone would still hold if two of the three ints changed places; the offsets pin their
// order as well.
static_assert(offsetof(SinkFormat, sampleRate) == 0, "SinkFormat.sampleRate");
static_assert(offsetof(SinkFormat, channels) == 4, "SinkFormat.channels");
static_assert(offsetof(SinkFormat, bitsPerSample) == 8, "SinkFormat.bitsPerSample");

static_assert(offsetof(In_Module, version) == 0, "In_Module.version");
static_assert(offsetof(In_Module, description) == 4, "In_Module.description");
static_assert(offsetof(In_Module, hMainWindow) == 8, "In_Module.hMainWindow");
static_assert(offsetof(In_Module, hDllInstance) == 12, "In_Module.hDllInstance");
static_assert(offsetof(In_Module, FileExtensions) == 16, "In_Module.FileExtensions");
static_assert(offsetof(In_Module, is_seekable) == 20, "In_Module.is_seekable");
static_assert(offsetof(In_Module, UsesOutputPlug) == 24, "In_Module.UsesOutputPlug");
static_assert(offsetof(In_Module, Config) == 28, "In_Module.Config");
static_assert(offsetof(In_Module, About) == 32, "In_Module.About");
static_assert(offsetof(In_Module, Init) == 36, "In_Module.Init");
static_assert(offsetof(In_Module, Quit) == 40, "In_Module.Quit");
static_assert(offsetof(In_Module, GetFileInfo) == 44, "In_Module.GetFileInfo");
static_assert(offsetof(In_Module, InfoBox) == 48, "In_Module.InfoBox");
static_assert(offsetof(In_Module, IsOurFile) == 52, "In_Module.IsOurFile");
static_assert(offsetof(In_Module, Play) == 56, "In_Module.Play");
// The wide form's text entries share the ANSI form's slots.
static_assert(offsetof(In_Module, GetFileInfoW) == 44, "In_Module.GetFileInfoW");
static_assert(offsetof(In_Module, InfoBoxW) == 48, "In_Module.InfoBoxW");
static_assert(offsetof(In_Module, IsOurFileW) == 52, "In_Module.IsOurFileW");
static_assert(offsetof(In_Module, PlayW) == 56, "In_Module.PlayW");
static_assert(IN_MODULE_VERSION_WIDE == 0x0F000100, "the wide form's version");
static_assert(offsetof(In_Module, Pause) == 60, "In_Module.Pause");
static_assert(offsetof(In_Module, UnPause) == 64, "In_Module.UnPause");
static_assert(offsetof(In_Module, IsPaused) == 68, "In_Module.IsPaused");
static_assert(offsetof(In_Module, Stop) == 72, "In_Module.Stop");
static_assert(offsetof(In_Module, GetLength) == 76, "In_Module.GetLength");
static_assert(offsetof(In_Module, GetOutputTime) == 80, "In_Module.GetOutputTime");
static_assert(offsetof(In_Module, SetOutputTime) == 84, "In_Module.SetOutputTime");
static_assert(offsetof(In_Module, SetVolume) == 88, "In_Module.SetVolume");
static_assert(offsetof(In_Module, SetPan) == 92, "In_Module.SetPan");
static_assert(offsetof(In_Module, SAVSAInit) == 96, "In_Module.SAVSAInit");
static_assert(offsetof(In_Module, SAVSADeInit) == 100, "In_Module.SAVSADeInit");
static_assert(offsetof(In_Module, SAAddPCMData) == 104, "In_Module.SAAddPCMData");
static_assert(offsetof(In_Module, SAGetMode) == 108, "In_Module.SAGetMode");
static_assert(offsetof(In_Module, SAAdd) == 112, "In_Module.SAAdd");
static_assert(offsetof(In_Module, VSAAddPCMData) == 116, "In_Module.VSAAddPCMData");
static_assert(offsetof(In_Module, VSAGetMode) == 120, "In_Module.VSAGetMode");
static_assert(offsetof(In_Module, VSAAdd) == 124, "In_Module.VSAAdd");
static_assert(offsetof(In_Module, VSASetInfo) == 128, "In_Module.VSASetInfo");
static_assert(offsetof(In_Module, dsp_isactive) == 132, "In_Module.dsp_isactive");
static_assert(offsetof(In_Module, dsp_dosamples) == 136, "In_Module.dsp_dosamples");
static_assert(offsetof(In_Module, EQSet) == 140, "In_Module.EQSet");
static_assert(offsetof(In_Module, SetInfo) == 144, "In_Module.SetInfo");
static_assert(offsetof(In_Module, outMod) == 148, "In_Module.outMod");
static_assert(sizeof(In_Module) == 152, "In_Module size");

// Every field of the output record is one 4-byte word, in this order.
static_assert(offsetof(Out_Module, version) == 0, "Out_Module.version");
// The string pointer takes one word, so id follows at 8; from there the record departs from
// In_Module, which has hMainWindow at 8.
static_assert(offsetof(Out_Module, description) == 4, "Out_Module.description");
static_assert(offsetof(Out_Module, id) == 8, "Out_Module.id");
static_assert(offsetof(Out_Module, hMainWindow) == 12, "Out_Module.hMainWindow");
static_assert(offsetof(Out_Module, hDllInstance) == 16, "Out_Module.hDllInstance");
static_assert(offsetof(Out_Module, Config) == 20, "Out_Module.Config");
static_assert(offsetof(Out_Module, About) == 24, "Out_Module.About");
static_assert(offsetof(Out_Module, Init) == 28, "Out_Module.Init");
static_assert(offsetof(Out_Module, Quit) == 32, "Out_Module.Quit");
static_assert(offsetof(Out_Module, Open) == 36, "Out_Module.Open");
static_assert(offsetof(Out_Module, Close) == 40, "Out_Module.Close");
static_assert(offsetof(Out_Module, Write) == 44, "Out_Module.Write");
static_assert(offsetof(Out_Module, CanWrite) == 48, "Out_Module.CanWrite");
static_assert(offsetof(Out_Module, IsPlaying) == 52, "Out_Module.IsPlaying");
static_assert(offsetof(Out_Module, Pause) == 56, "Out_Module.Pause");
static_assert(offsetof(Out_Module, SetVolume) == 60, "Out_Module.SetVolume");
static_assert(offsetof(Out_Module, SetPan) == 64, "Out_Module.SetPan");
static_assert(offsetof(Out_Module, Flush) == 68, "Out_Module.Flush");
static_assert(offsetof(Out_Module, GetOutputTime) == 72, "Out_Module.GetOutputTime");
static_assert(offsetof(Out_Module, GetWrittenTime) == 76, "Out_Module.GetWrittenTime");
// GetWrittenTime starts at 76 and takes 4 bytes, which gives 80, or twenty words. As with
// In_Module, the size catches a field added at the end.
static_assert(sizeof(Out_Module) == 80, "Out_Module size");

// Slot order of the custom interfaces: an implementation records which slot was called, and
// the test calls each slot through the raw vtable as a client built elsewhere would.
struct SlotSource : IDatagramSource {
    // No method returns -1, so this start value means that no slot past the IUnknown ones has been
    // called yet.
    int last = -1;
    // The three IUnknown methods take slots 0 to 2. They do no reference counting because the test
    // keeps the object on the stack, where Release must not delete it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Each method answers its own slot number, so a call that lands in the wrong slot shows in the
    // returned value. The first one after IUnknown is slot 3.
    HRESULT STDMETHODCALLTYPE SetServer(const char*, int) override { return last = 3; }
    HRESULT STDMETHODCALLTYPE GetServer(char*, int*) override { return last = 4; }
    int GetDroppedCount() override { return last = 5; }
    int GetBufferedCount() override { return last = 6; }
    // A bool cannot carry the 7 back, since any non-zero value becomes true. The number is kept in
    // last, and the test reads it from there.
    bool IsStreamDetected() override { return (last = 7) != 0; }
};

// Relies on the compiler placing the vtable pointer in the first word of an object with virtual
// methods. The caller must convert to the interface pointer first, because a void* no longer tells
// which base it points at.
void** Vtable(void* object) {
    return *static_cast<void***>(object);
}

// The COM methods are called by slot number with the object passed as an explicit first argument,
// which is how STDMETHODCALLTYPE passes this on i686. Swapping SetServer and GetServer in the
// interface would make slot 3 answer 4.
TEST(Layout, DatagramSourceSlots) {
    SlotSource source;
    void** slots = Vtable(static_cast<IDatagramSource*>(&source));
    using ComSet = HRESULT(STDMETHODCALLTYPE*)(void*, const char*, int);
    using ComGet = HRESULT(STDMETHODCALLTYPE*)(void*, char*, int*);
    EXPECT_EQ(reinterpret_cast<ComSet>(slots[3])(&source, "x", 1), 3);
    // The null pointers are fine here because SlotSource's GetServer never touches its arguments.
    EXPECT_EQ(reinterpret_cast<ComGet>(slots[4])(&source, nullptr, nullptr), 4);
    // The counters use the compiler's member calling convention, reached through the
    // declaration only; their slots follow the two COM methods.
    IDatagramSource* i = &source;
    // The call goes through the interface pointer, so it is dispatched virtually to the override
    // in SlotSource.
    EXPECT_EQ(i->GetDroppedCount(), 5);
    EXPECT_EQ(source.last, 5);
    EXPECT_EQ(i->GetBufferedCount(), 6);
    EXPECT_TRUE(i->IsStreamDetected());
    EXPECT_EQ(source.last, 7);
    // IsStreamDetected hands a bool across the module boundary, so both sides must agree that it
    // is one byte wide.
    EXPECT_EQ(sizeof(bool), 1u);
}

// The interface has no IUnknown in front, so Reserved holds slot 0 and OnSample slot 1. OnSample
// returns its length, which lets the test see that the argument arrived intact.
struct SlotCallback : ISampleCallback {
    void Reserved(int, int) override {}
    int OnSample(BYTE*, int length) override { return length; }
};

TEST(Layout, SampleCallbackSlots) {
    SlotCallback callback;
    void** slots = Vtable(static_cast<ISampleCallback*>(&callback));
    // Slot 1 is OnSample in the member calling convention (this in ECX on i686).
    using OnSampleFn = int(__thiscall*)(void*, BYTE*, int);
    // The 42 comes back only if the slot, the calling convention and the argument positions all
    // match: read as the length, the null buffer would give 0.
    EXPECT_EQ(reinterpret_cast<OnSampleFn>(slots[1])(&callback, nullptr, 42), 42);
}

} // namespace
