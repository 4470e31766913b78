// The test module through COM and regsvr32: the module entries, the class factory, the
// unload count and the registry keys registration writes and removes.
#include <support.h>

#include "GraphHelpers.h"
#include "TestIds.h"

#include <gtest/gtest.h>

#include <string>
#include <uuids.h>

namespace {

const char* moduleName = "bctest.ax";

// regsvr32 in a process of its own, as a user registers a filter; its exit code.
DWORD RunRegsvr32(bool unregister) {
    std::string path = test::BinPath(moduleName);
    std::string line =
        std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return static_cast<DWORD>(-1);
    DWORD code = static_cast<DWORD>(-2);
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring ClassKey(const CLSID& clsid, const wchar_t* below = nullptr) {
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    std::wstring key = std::wstring(L"CLSID\\") + text;
    if (below)
        key += std::wstring(L"\\") + below;
    return key;
}

// A value of a key under HKCR, or "(missing)".
std::wstring ReadValue(const std::wstring& key, const wchar_t* name) {
    wchar_t data[MAX_PATH * 2] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    LONG error =
        RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size);
    return error == ERROR_SUCCESS ? std::wstring(data) : std::wstring(L"(missing)");
}

bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// Where the filter mapper lists a DirectShow filter.
std::wstring MapperKey(const CLSID& clsid) {
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return ClassKey(CLSID_LegacyAmFilterCategory, L"Instance\\") + text;
}

// An export as an untyped pointer, to be cast to its own type.
void* ProcAddress(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

struct Entry {
    const char* name;
    CLSID clsid;
    const wchar_t* description;
};

TEST(ModuleTest, RegistersCreatesCountsAndUnregisters) {
    const Entry entries[] = {{"renderer", CLSID_ConfigurableRenderer, L"Lumaplay test renderer"},
                             {"source", CLSID_TestPushSource, L"Lumaplay test source"}};

    // Twice: a second registration replaces the first.
    ASSERT_EQ(0u, RunRegsvr32(false));
    ASSERT_EQ(0u, RunRegsvr32(false));
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.description, ReadValue(ClassKey(e.clsid), nullptr));
        std::wstring server = ReadValue(ClassKey(e.clsid, L"InprocServer32"), nullptr);
        EXPECT_NE(std::wstring::npos, server.find(L"bctest.ax")) << "server " << server.c_str();
        EXPECT_EQ(L"Both", ReadValue(ClassKey(e.clsid, L"InprocServer32"), L"ThreadingModel"));
        EXPECT_EQ(e.description, ReadValue(MapperKey(e.clsid), L"FriendlyName"));
    }

    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ConfigurableRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, filter.PutVoid()));
        CLSID reported = {};
        ASSERT_EQ(S_OK, filter->GetClassID(&reported));
        EXPECT_TRUE(IsEqualCLSID(CLSID_ConfigurableRenderer, reported));

        HMODULE module = GetModuleHandleA(moduleName);
        ASSERT_NE(nullptr, module);
        auto canUnload = reinterpret_cast<CanUnloadNow>(ProcAddress(module, "DllCanUnloadNow"));
        auto getClass = reinterpret_cast<GetClassObject>(ProcAddress(module, "DllGetClassObject"));
        ASSERT_TRUE(canUnload && getClass);

        // The filter, its pin and an enumerator all count.
        EXPECT_EQ(S_FALSE, canUnload());
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(S_OK, filter->EnumPins(pins.Put()));
        filter.Reset();
        EXPECT_EQ(S_FALSE, canUnload());
        pins.Reset();
        EXPECT_EQ(S_OK, canUnload());

        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, getClass(CLSID_ConfigurableRenderer, IID_IBaseFilter, &object));
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  getClass(CLSID_FilterGraph, IID_IClassFactory, &object));

        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, getClass(CLSID_TestPushSource, IID_IClassFactory, factory.PutVoid()));
        EXPECT_EQ(S_FALSE, canUnload());
        ASSERT_EQ(S_OK, factory->LockServer(TRUE));
        ComPtr<IUnknown> outer;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, outer.PutVoid()));
        // Aggregated, an object answers only its inner IUnknown.
        EXPECT_EQ(E_NOINTERFACE,
                  factory->CreateInstance(outer.Get(), IID_IBaseFilter, filter.PutVoid()));
        // A failed query deletes the new object again.
        EXPECT_EQ(E_NOINTERFACE,
                  factory->CreateInstance(nullptr, IID_IClassFactory, filter.PutVoid()));
        outer.Reset();
        factory.Reset();
        EXPECT_EQ(S_FALSE, canUnload()) << "a locked server stays";
        ASSERT_EQ(S_OK, getClass(CLSID_TestPushSource, IID_IUnknown, factory.PutVoid()));
        ASSERT_EQ(S_OK, factory->LockServer(FALSE));
        factory.Reset();
        EXPECT_EQ(S_OK, canUnload());
    }

    ASSERT_EQ(0u, RunRegsvr32(true));
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_FALSE(KeyExists(ClassKey(e.clsid)));
        EXPECT_FALSE(KeyExists(MapperKey(e.clsid)));
    }
    // Unregistering what is gone is no failure.
    EXPECT_EQ(0u, RunRegsvr32(true));
}

} // namespace
