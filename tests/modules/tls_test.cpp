// Each filter module loaded and unloaded thousands of times in one process, as a host that
// creates filters through COM (and lets COM unload them) does: no load may keep a thread-local
// storage slot, or the process runs out of them after about a thousand loads.
#include "support.h"

#include "ComPtr.h"
#include "ICallbackSink.h"
#include "IDatagramSource.h"

#include <strmif.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Free slots, counted by taking every one and giving them all back.
int FreeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        taken.push_back(slot);
    for (DWORD slot : taken)
        TlsFree(slot);
    return static_cast<int>(taken.size());
}

template <class Fn> Fn Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// One use of a filter module: its factory makes one filter, all is released, and the module
// says it may go.
::testing::AssertionResult UseFilterModule(HMODULE module, const CLSID& clsid) {
    auto getClassObject = Entry<GetClassObjectFn>(module, "DllGetClassObject");
    auto canUnloadNow = Entry<CanUnloadFn>(module, "DllCanUnloadNow");
    if (!getClassObject || !canUnloadNow)
        return ::testing::AssertionFailure() << "entries missing";
    {
        ComPtr<IClassFactory> factory;
        HRESULT hr = getClassObject(clsid, IID_IClassFactory, factory.PutVoid());
        if (FAILED(hr))
            return ::testing::AssertionFailure() << "DllGetClassObject " << std::hex << hr;
        ComPtr<IBaseFilter> filter;
        hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid());
        if (FAILED(hr))
            return ::testing::AssertionFailure() << "CreateInstance " << std::hex << hr;
    }
    if (canUnloadNow() != S_OK)
        return ::testing::AssertionFailure() << "DllCanUnloadNow is not S_OK";
    return ::testing::AssertionSuccess();
}

struct ModuleCase {
    const char* file;
    const CLSID* clsid;
    ::testing::AssertionResult (*use)(HMODULE, const CLSID&);
};

const ModuleCase Modules[] = {
    {"Netspout.ax", &CLSID_DatagramSourceFilter, UseFilterModule},
    {"Pcmdock.ax", &CLSID_CallbackSinkFilter, UseFilterModule},
};

class LoadCycles : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(LoadCycles, FiveThousandLoadsKeepEveryTlsSlot) {
    const ModuleCase& c = GetParam();
    const std::string path = test::BinPath(c.file);
    // A module may hold slots while it is loaded; the first load and unload counts them in.
    HMODULE first = LoadLibraryA(path.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(c.use(first, *c.clsid));
    FreeLibrary(first);
    const int before = FreeTlsSlots();
    ASSERT_GT(before, 100);
    constexpr int cycles = 5000;
    for (int i = 0; i < cycles; ++i) {
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << "load " << i << " failed: " << GetLastError();
        const ::testing::AssertionResult used = c.use(module, *c.clsid);
        FreeLibrary(module);
        ASSERT_TRUE(used) << "cycle " << i;
        // Stop well before the slots run out: the process would abort there.
        if (i % 100 == 99) {
            const int now = FreeTlsSlots();
            ASSERT_GE(now, before - 10) << "after " << i + 1 << " loads";
        }
    }
    EXPECT_EQ(FreeTlsSlots(), before);
}

INSTANTIATE_TEST_SUITE_P(Modules, LoadCycles, ::testing::ValuesIn(Modules),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

} // namespace
