// Pcmdock.ax as a COM server: its exports called the way COM and regsvr32 call them, the
// registry keys and the filter mapper entry that registration leaves, and their removal.
// Unregisters the module from the shared test prefix, so it runs alone and registers the
// module again at the end whatever happened.
#include "support.h"

#include "AacDecoderClass.h"
#include "AacMediaTypes.h"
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
const char aacClsidKey[] = "CLSID\\{43A8E0F7-6721-4AA8-8869-DF620A7F6E1F}";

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

// How many of the filters an enumerator lists are of the class, by the CLSID in their property
// bag.
int MonikersOf(IEnumMoniker* monikers, const CLSID& filterClass) {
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
                IsEqualCLSID(clsid, filterClass))
                ++count;
        }
        VariantClear(&value);
    }
    return count;
}

// How many entries of the DirectShow filter category name the class identifier.
int MapperEntries(const CLSID& filterClass = CLSID_CallbackSinkFilter) {
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, devices.PutVoid())))
        return -1;
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0) != S_OK)
        return 0;
    return MonikersOf(monikers.Get(), filterClass);
}

// Whether the mapper offers the class for an input of the subtype (and, when output is given,
// an output of that subtype) at the given merit or above.
bool MapperMatches(DWORD merit, const CLSID& filterClass = CLSID_CallbackSinkFilter,
                   const GUID& subtype = MEDIASUBTYPE_PCM, const GUID* output = nullptr) {
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.PutVoid())))
        return false;
    GUID types[2] = {MEDIATYPE_Audio, subtype};
    GUID outputTypes[2] = {MEDIATYPE_Audio, output ? *output : GUID_NULL};
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(mapper->EnumMatchingFilters(monikers.Put(), 0, FALSE, merit, TRUE, 1, types, nullptr,
                                           nullptr, FALSE, output != nullptr, output ? 1 : 0,
                                           output ? outputTypes : nullptr, nullptr, nullptr)))
        return false;
    return MonikersOf(monikers.Get(), filterClass) > 0;
}

// The AAC decoder: found for each of its input types with PCM out, at a merit below every
// decoder a player brings (MERIT_UNLIKELY) yet one that intelligent connect tries.
void ExpectAacDecoderRegistered() {
    EXPECT_EQ(StringValue(aacClsidKey, nullptr), "Lumaplay AAC Decoder");
    std::string server = std::string(aacClsidKey) + "\\InprocServer32";
    EXPECT_STRCASEEQ(StringValue(server, nullptr).c_str(), module.Path().c_str());
    EXPECT_EQ(StringValue(server, "ThreadingModel"), "Both");
    EXPECT_EQ(MapperEntries(CLSID_AacDecoderFilter), 1);
    for (const GUID* subtype : {&MEDIASUBTYPE_MPEG_ADTS_AAC, &MEDIASUBTYPE_RAW_AAC1,
                                &MEDIASUBTYPE_MPEG_HEAAC, &MEDIASUBTYPE_MPEG_LOAS}) {
        EXPECT_TRUE(
            MapperMatches(MERIT_UNLIKELY, CLSID_AacDecoderFilter, *subtype, &MEDIASUBTYPE_PCM));
        EXPECT_FALSE(MapperMatches(MERIT_UNLIKELY + 1, CLSID_AacDecoderFilter, *subtype));
    }
    EXPECT_FALSE(MapperMatches(MERIT_DO_NOT_USE, CLSID_AacDecoderFilter, MEDIASUBTYPE_PCM));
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
    ExpectAacDecoderRegistered();
}

void ExpectUnregistered() {
    EXPECT_FALSE(KeyExists(clsidKey));
    EXPECT_EQ(MapperEntries(), 0);
    EXPECT_FALSE(KeyExists(aacClsidKey));
    EXPECT_EQ(MapperEntries(CLSID_AacDecoderFilter), 0);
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
    EXPECT_EQ(CoCreateInstance(CLSID_AacDecoderFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.PutVoid()),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(module.registerServer(), S_OK);
    ExpectRegistered();
    ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.PutVoid()),
              S_OK);
    ComPtr<IBaseFilter> decoder;
    ASSERT_EQ(CoCreateInstance(CLSID_AacDecoderFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, decoder.PutVoid()),
              S_OK);
    CLSID clsid = {};
    EXPECT_EQ(decoder->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_AacDecoderFilter));
}

TEST_F(PcmdockModule, ClassObjectOnlyForItsFiltersAndTheirFactoryInterfaces) {
    ASSERT_TRUE(module.handle);
    struct {
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&CLSID_CallbackSinkFilter, &IID_IClassFactory, S_OK},
        {&CLSID_CallbackSinkFilter, &IID_IUnknown, S_OK},
        {&CLSID_CallbackSinkFilter, &IID_IBaseFilter, E_NOINTERFACE},
        {&CLSID_AacDecoderFilter, &IID_IClassFactory, S_OK},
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
