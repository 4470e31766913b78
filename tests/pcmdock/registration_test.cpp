// Pcmdock.ax as a COM server: its exports called the way COM and regsvr32 call them, the
// registry keys and the filter mapper entry that registration leaves, and their removal.
// Unregisters the module from the shared test prefix, so it runs alone and registers the
// module again at the end whatever happened.
#include "support.h"

#include "ComPtr.h"
#include "ICallbackSink.h"

#include <dshow.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllFn = HRESULT(STDAPICALLTYPE*)();

struct Module {
    HMODULE handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllFn canUnloadNow = nullptr;
    DllFn registerServer = nullptr;
    DllFn unregisterServer = nullptr;

    bool Load() {
        handle = LoadLibraryA(test::BinPath("Pcmdock.ax").c_str());
        if (!handle)
            return false;
        getClassObject = Export<DllGetClassObjectFn>("DllGetClassObject");
        canUnloadNow = Export<DllFn>("DllCanUnloadNow");
        registerServer = Export<DllFn>("DllRegisterServer");
        unregisterServer = Export<DllFn>("DllUnregisterServer");
        // DllMain is the module's entry point, not an export.
        return getClassObject && canUnloadNow && registerServer && unregisterServer &&
               !GetProcAddress(handle, "DllMain");
    }

    template <class Fn> Fn Export(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
    }

    std::string Path() const {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(handle, path, MAX_PATH);
        return path;
    }
};

Module module;

// Puts the module back into the shared prefix for the tests that follow this binary.
class Reregister : public ::testing::Environment {
public:
    void TearDown() override {
        if (module.registerServer) {
            EXPECT_EQ(module.registerServer(), S_OK);
        }
    }
};
::testing::Environment* const reregister = ::testing::AddGlobalTestEnvironment(new Reregister);

const char clsidKey[] = "CLSID\\{AAC85632-975F-4101-8254-88A657693692}";

bool KeyExists(const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A string value, or "<missing>".
std::string StringValue(const std::string& path, const char* name) {
    char value[1024] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    LONG result =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return "<missing>";
    return value;
}

// How many of the filters an enumerator lists are the sink, by the CLSID in their property bag.
int SinkMonikers(IEnumMoniker* monikers) {
    int count = 0;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())))
            continue;
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR) {
            CLSID clsid;
            if (SUCCEEDED(CLSIDFromString(value.bstrVal, &clsid)) &&
                IsEqualCLSID(clsid, CLSID_CallbackSinkFilter))
                ++count;
        }
        VariantClear(&value);
    }
    return count;
}

// How many entries of the DirectShow filter category name the sink's class identifier.
int MapperEntries() {
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, devices.PutVoid())))
        return -1;
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0) != S_OK)
        return 0;
    return SinkMonikers(monikers.Get());
}

// Whether the mapper offers the sink for an audio input at the given merit or above.
bool MapperMatches(DWORD merit) {
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.PutVoid())))
        return false;
    GUID types[2] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(mapper->EnumMatchingFilters(monikers.Put(), 0, FALSE, merit, TRUE, 1, types, nullptr,
                                           nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr)))
        return false;
    return SinkMonikers(monikers.Get()) > 0;
}

void ExpectRegistered() {
    EXPECT_EQ(StringValue(clsidKey, nullptr), "Korvane Pcmdock");
    std::string server = std::string(clsidKey) + "\\InprocServer32";
    EXPECT_STRCASEEQ(StringValue(server, nullptr).c_str(), module.Path().c_str());
    EXPECT_EQ(StringValue(server, "ThreadingModel"), "Both");
    EXPECT_EQ(MapperEntries(), 1);
    // Listed, but below what intelligent connect considers.
    EXPECT_TRUE(MapperMatches(MERIT_DO_NOT_USE));
    EXPECT_FALSE(MapperMatches(MERIT_DO_NOT_USE + 1));
}

void ExpectUnregistered() {
    EXPECT_FALSE(KeyExists(clsidKey));
    EXPECT_EQ(MapperEntries(), 0);
}

class PcmdockModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(module.Load()); }
};

TEST_F(PcmdockModule, RegistersUnregistersAndRegistersAgain) {
    ASSERT_TRUE(module.handle);
    ASSERT_EQ(module.registerServer(), S_OK);
    ExpectRegistered();
    ASSERT_EQ(module.registerServer(), S_OK); // the second leaves one set of entries
    ExpectRegistered();

    ASSERT_EQ(module.unregisterServer(), S_OK);
    ExpectUnregistered();
    EXPECT_EQ(module.unregisterServer(), S_OK); // nothing left to remove is no failure
    ExpectUnregistered();
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.PutVoid()),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(module.registerServer(), S_OK);
    ExpectRegistered();
    ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.PutVoid()),
              S_OK);
}

TEST_F(PcmdockModule, ClassObjectOnlyForTheSinkAndItsFactoryInterfaces) {
    ASSERT_TRUE(module.handle);
    struct {
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&CLSID_CallbackSinkFilter, &IID_IClassFactory, S_OK},
        {&CLSID_CallbackSinkFilter, &IID_IUnknown, S_OK},
        {&CLSID_CallbackSinkFilter, &IID_IBaseFilter, E_NOINTERFACE},
        {&CLSID_FilterGraph, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&GUID_NULL, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& c : cases) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(module.getClassObject(*c.clsid, *c.iid, object.PutVoid()), c.expected);
        EXPECT_EQ(static_cast<bool>(object), c.expected == S_OK);
    }
}

TEST_F(PcmdockModule, FactoryMakesFiltersAndTheModuleStaysWhileAnythingLives) {
    ASSERT_TRUE(module.handle);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module.getClassObject(CLSID_CallbackSinkFilter, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_CallbackSinkFilter));
    ComPtr<ICallbackSink> sink;
    EXPECT_EQ(filter->QueryInterface(IID_ICallbackSink, sink.PutVoid()), S_OK);

    // Aggregation only through IUnknown.
    ComPtr<IUnknown> inner;
    EXPECT_EQ(factory->CreateInstance(filter.Get(), IID_IBaseFilter, inner.PutVoid()),
              E_NOINTERFACE);
    EXPECT_FALSE(inner);

    factory.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE); // the filter lives
    sink.Reset();
    filter.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    ASSERT_EQ(module.getClassObject(CLSID_CallbackSinkFilter, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE); // locked
    ASSERT_EQ(module.getClassObject(CLSID_CallbackSinkFilter, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

} // namespace
