// Both filter modules registered from a folder whose name the ANSI code page cannot hold: the
// registry must name the true path, and COM must create the filters from it. Registers over
// the shared prefix's entries and puts the build's modules back at the end.
#include "support.h"

#include "ComPtr.h"
#include "ICallbackSink.h"
#include "IDatagramSource.h"

#include <dshow.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using DllFn = HRESULT(STDAPICALLTYPE*)();

std::wstring Widen(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(n > 0 ? n - 1 : 0);
    return wide;
}

// Loads the module at path, calls one of its registration entries and unloads it again.
HRESULT CallEntry(const std::wstring& path, const char* entry) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    auto fn = reinterpret_cast<DllFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, entry)));
    const HRESULT hr = fn ? fn() : E_NOINTERFACE;
    FreeLibrary(module);
    return hr;
}

std::wstring ServerPath(const CLSID& clsid) {
    wchar_t id[40] = {};
    StringFromGUID2(clsid, id, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + id + L"\\InprocServer32";
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return L"(no key)";
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = REG_NONE;
    const LONG result =
        RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS && type == REG_SZ ? value : L"(no value)";
}

std::string Narrow(const std::wstring& text) {
    char out[4 * MAX_PATH] = {};
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return out;
}

struct ModuleCase {
    const char* file;
    const CLSID* filter;
    const CLSID* other; // a second class of the module, or null
};

const ModuleCase Modules[] = {
    {"Netspout.ax", &CLSID_DatagramSourceFilter, &CLSID_SourcePropertyPage},
    {"Pcmdock.ax", &CLSID_CallbackSinkFilter, nullptr},
};

class WidePath : public ::testing::TestWithParam<ModuleCase> {
protected:
    void TearDown() override {
        // The shared prefix gets the build's module back whatever happened.
        EXPECT_EQ(CallEntry(Widen(test::BinPath(GetParam().file)), "DllRegisterServer"), S_OK);
    }
};

TEST_P(WidePath, RegistersTheTruePathAndCreatesFromIt) {
    const ModuleCase& c = GetParam();
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"Lumaplay \x041F\x043B\x0430\x0433\x0438"
                                                     L"\x043D\x044B";
    // The case proves nothing where the code page holds the name.
    BOOL lost = FALSE;
    char ansi[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, ansi, sizeof ansi,
                        nullptr, &lost);
    ASSERT_TRUE(lost) << "code page " << GetACP() << " holds the folder name";

    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring copy = folder + L"\\" + Widen(c.file);
    // An earlier run's copy may still be loaded: then it is the same file already.
    if (!CopyFileW(Widen(test::BinPath(c.file)).c_str(), copy.c_str(), FALSE)) {
        ASSERT_NE(GetModuleHandleW(copy.c_str()), nullptr) << "copy failed " << GetLastError();
    }

    ASSERT_EQ(CallEntry(copy, "DllRegisterServer"), S_OK);
    for (const CLSID* clsid : {c.filter, c.other}) {
        if (clsid) {
            EXPECT_EQ(0, _wcsicmp(ServerPath(*clsid).c_str(), copy.c_str()))
                << Narrow(ServerPath(*clsid));
        }
    }

    // COM finds the module by the registered path alone.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(*c.filter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.PutVoid()),
              S_OK);
    EXPECT_NE(GetModuleHandleW(copy.c_str()), nullptr);
    filter.Reset();
}

INSTANTIATE_TEST_SUITE_P(Registration, WidePath, ::testing::ValuesIn(Modules),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

} // namespace
