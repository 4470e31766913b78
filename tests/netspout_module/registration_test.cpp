// DllRegisterServer and DllUnregisterServer of Netspout.ax against Wine's real registry and
// filter mapper. Every test leaves the module registered, as the other tests need it.
#include "IDatagramSource.h"
#include "NetspoutModule.h"

#include <strmif.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const wchar_t filterKey[] = L"CLSID\\{9A23B481-2C70-409F-94D6-F6B9769B805E}";
const wchar_t pageKey[] = L"CLSID\\{1ED116CA-2725-42E3-8E25-21A2DDC83866}";
const wchar_t networkPageKey[] = L"CLSID\\{78F40E3E-A63E-4388-8EAD-0F2E86EA0F65}";
// The filter mapper's entry in the DirectShow filter category.
const wchar_t mapperKey[] = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
                            L"{9A23B481-2C70-409F-94D6-F6B9769B805E}";

struct Value {
    bool found = false;
    DWORD type = REG_NONE;
    std::wstring text;
    std::string bytes; // the stored bytes as they are
};

Value ReadValue(const wchar_t* key, const wchar_t* name) {
    Value value;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return value;
    BYTE data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    value.found =
        RegQueryValueExW(handle, name, nullptr, &value.type, data, &size) == ERROR_SUCCESS;
    RegCloseKey(handle);
    if (value.found) {
        value.bytes.assign(reinterpret_cast<char*>(data), size);
        if (value.type == REG_SZ)
            value.text = reinterpret_cast<wchar_t*>(data);
    }
    return value;
}

// The same value through the ANSI interface, the way the key was written.
std::string ReadBytesA(const char* key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return "(no key)";
    char data[256] = {};
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    LONG result =
        RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return "(no REG_SZ value)";
    return std::string(data, size);
}

bool KeyExists(const wchar_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

DWORD CountValues(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    return values;
}

// Monikers of the DirectShow filter category whose CLSID is the source filter's, as a graph
// editor's filter list finds them.
int ListedInFilterCategory(std::wstring* friendlyName) {
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, reinterpret_cast<void**>(&devices))))
        return -1;
    IEnumMoniker* monikers = nullptr;
    int listed = 0;
    if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0) == S_OK) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                 reinterpret_cast<void**>(&bag)))) {
                VARIANT clsid, name;
                VariantInit(&clsid);
                VariantInit(&name);
                if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
                    _wcsicmp(clsid.bstrVal, L"{9A23B481-2C70-409F-94D6-F6B9769B805E}") == 0) {
                    ++listed;
                    if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
                        *friendlyName = name.bstrVal;
                }
                VariantClear(&clsid);
                VariantClear(&name);
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
    return listed;
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.Ready()); }
    void TearDown() override { EXPECT_EQ(S_OK, module.registerServer()); }

    void ExpectRegistered() {
        const std::wstring path = module.Path();
        ASSERT_FALSE(path.empty());
        struct Server {
            const wchar_t* key;
            const wchar_t* name;
        };
        const Server servers[] = {{filterKey, L"Korvane Netspout"},
                                  {pageKey, L"Korvane Netspout Property page"},
                                  {networkPageKey, L"Network property page"}};
        for (const Server& server : servers) {
            SCOPED_TRACE(testing::Message() << server.name);
            const std::wstring inproc = std::wstring(server.key) + L"\\InprocServer32";
            EXPECT_EQ(server.name, ReadValue(server.key, L"").text);
            Value location = ReadValue(inproc.c_str(), L"");
            EXPECT_EQ(DWORD(REG_SZ), location.type);
            EXPECT_EQ(0, _wcsicmp(path.c_str(), location.text.c_str())) << location.text.c_str();
            Value threading = ReadValue(inproc.c_str(), L"ThreadingModel");
            EXPECT_EQ(DWORD(REG_SZ), threading.type);
            EXPECT_EQ(L"Both", threading.text);
            EXPECT_EQ(2u, CountValues(inproc));
        }
        ExpectProtocolKey();

        Value name = ReadValue(mapperKey, L"FriendlyName");
        EXPECT_EQ(L"Korvane Netspout", name.text);
        Value data = ReadValue(mapperKey, L"FilterData");
        ASSERT_EQ(DWORD(REG_BINARY), data.type);
        ASSERT_GE(data.bytes.size(), 12u);
        DWORD head[3];
        memcpy(head, data.bytes.data(), sizeof head);
        EXPECT_EQ(DWORD(MERIT_DO_NOT_USE), head[1]);
        EXPECT_EQ(1u, head[2]); // one pin

        std::wstring listedName;
        EXPECT_EQ(1, ListedInFilterCategory(&listedName));
        EXPECT_EQ(L"Korvane Netspout", listedName);
    }

    void ExpectProtocolKey() {
        const std::string text = "{9A23B481-2C70-409f-94D6-F6B9769B805E}";
        EXPECT_EQ(text + '\0', ReadBytesA("udp", "Source Filter"));
        EXPECT_EQ(text + '\0', ReadBytesA("sap", "Source Filter"));
        EXPECT_EQ(text + '\0', ReadBytesA("Media Type\\Extensions\\.sdp", "Source Filter"));
    }

    NetspoutModule module;
};

TEST_F(RegistrationTest, RegisterWritesTheServersTheFilterAndTheProtocolKey) {
    ASSERT_EQ(S_OK, module.registerServer());
    ExpectRegistered();
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneRegistration) {
    ASSERT_EQ(S_OK, module.registerServer());
    ASSERT_EQ(S_OK, module.registerServer());
    ExpectRegistered();
}

TEST_F(RegistrationTest, UnregisterRemovesTheServersAndTheProtocolKey) {
    ASSERT_EQ(S_OK, module.registerServer());
    ASSERT_EQ(S_OK, module.unregisterServer());
    EXPECT_FALSE(KeyExists(filterKey));
    EXPECT_FALSE(KeyExists(pageKey));
    EXPECT_FALSE(KeyExists(networkPageKey));
    EXPECT_FALSE(KeyExists(mapperKey));
    std::wstring listedName;
    EXPECT_EQ(0, ListedInFilterCategory(&listedName));
    // The key held only our value: both are gone.
    EXPECT_FALSE(ReadValue(L"udp", L"Source Filter").found);
    EXPECT_FALSE(KeyExists(L"udp"));
    EXPECT_FALSE(KeyExists(L"sap"));
    EXPECT_FALSE(KeyExists(L"Media Type\\Extensions\\.sdp"));
    // The extension key's parents are the platform's.
    EXPECT_TRUE(KeyExists(L"Media Type\\Extensions"));

    // A filter the mapper no longer knows is no failure.
    EXPECT_EQ(S_OK, module.unregisterServer());
    IUnknown* filter = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_DatagramSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&filter)));
}

// What the udp key (and the .sdp extension key, by the same rule) held before registration, and
// what registration and unregistration make of it. Another product's source keeps the key; our
// own value, in any spelling, is ours.
TEST_F(RegistrationTest, TheProtocolKeyIsOursOnlyWhileRegisteredAndNeverTakenFromAnother) {
    const wchar_t ours[] = L"{9A23B481-2C70-409f-94D6-F6B9769B805E}";
    const wchar_t other[] = L"{E436EBB5-524F-11CE-9F53-0020AF0BA770}";
    const struct {
        const char* name;
        bool keyBefore;
        const wchar_t* valueBefore; // null: no value
        const wchar_t* otherValue;  // a second value of the key's, or null
        const wchar_t* afterRegister;
        bool valueAfterUnregister; // the value is still there (unchanged from afterRegister)
        bool keyAfterUnregister;
    } cases[] = {
        {"no key", false, nullptr, nullptr, ours, false, false},
        {"a key without the value", true, nullptr, nullptr, ours, false, false},
        {"an empty value", true, L"", nullptr, ours, false, false},
        {"ours in upper case", true, L"{9A23B481-2C70-409F-94D6-F6B9769B805E}", nullptr, ours,
         false, false},
        {"another product's source", true, other, nullptr, other, true, true},
        {"ours beside another value", true, ours, L"URL Protocol", ours, false, true},
    };
    for (const wchar_t* path : {L"udp", L"sap", L"Media Type\\Extensions\\.sdp"})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(path[0] == L'u' ? "udp" : path[0] == L's' ? "sap" : ".sdp");
            ASSERT_EQ(S_OK, module.unregisterServer());
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, path, L"Source Filter");
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, path, L"URL Protocol");
            RegDeleteKeyW(HKEY_CLASSES_ROOT, path);
            ASSERT_FALSE(KeyExists(path));
            if (c.keyBefore) {
                HKEY key = nullptr;
                ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0,
                                                         KEY_SET_VALUE, nullptr, &key, nullptr));
                if (c.valueBefore)
                    RegSetValueExW(key, L"Source Filter", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(c.valueBefore),
                                   DWORD((wcslen(c.valueBefore) + 1) * sizeof(wchar_t)));
                if (c.otherValue)
                    RegSetValueExW(key, c.otherValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                                   sizeof(wchar_t));
                RegCloseKey(key);
            }

            // Registration of the classes succeeds whoever owns the key.
            ASSERT_EQ(S_OK, module.registerServer());
            Value value = ReadValue(path, L"Source Filter");
            EXPECT_EQ(DWORD(REG_SZ), value.type);
            EXPECT_EQ(std::wstring(c.afterRegister), value.text);
            EXPECT_TRUE(KeyExists(filterKey));

            ASSERT_EQ(S_OK, module.unregisterServer());
            value = ReadValue(path, L"Source Filter");
            EXPECT_EQ(c.valueAfterUnregister, value.found);
            if (c.valueAfterUnregister)
                EXPECT_EQ(std::wstring(c.afterRegister), value.text);
            EXPECT_EQ(c.keyAfterUnregister, KeyExists(path));
            if (c.otherValue)
                EXPECT_TRUE(ReadValue(path, c.otherValue).found);
        }
    // Leave the key as the other tests expect it: ours alone.
    for (const wchar_t* path : {L"udp", L"sap", L"Media Type\\Extensions\\.sdp"}) {
        RegDeleteKeyValueW(HKEY_CLASSES_ROOT, path, L"Source Filter");
        RegDeleteKeyValueW(HKEY_CLASSES_ROOT, path, L"URL Protocol");
        RegDeleteKeyW(HKEY_CLASSES_ROOT, path);
    }
}

TEST_F(RegistrationTest, RegisterRestoresWhatUnregisterRemoved) {
    ASSERT_EQ(S_OK, module.unregisterServer());
    ASSERT_EQ(S_OK, module.registerServer());
    ExpectRegistered();
    IUnknown* filter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DatagramSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IUnknown, reinterpret_cast<void**>(&filter)));
    filter->Release();
}

} // namespace
