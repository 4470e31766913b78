// The keys that name the source for udp:// addresses, sap:// names and .sdp files, written
// and removed
// through the wide registry functions.
#include "ProtocolKey.h"

#include "Handles.h"
#include "IDatagramSource.h"

#include <objbase.h>

#include <string>

namespace {

// The protocol keys of udp:// addresses and sap:// names, and the extension key of RenderFile
// for a file name (only its last part is ever ours to remove).
const wchar_t* const sourceKeys[] = {L"udp", L"sap", L"Media Type\\Extensions\\.sdp"};
const wchar_t valueName[] = L"Source Filter";
// The GUID's text is spelled with a lower-case f, as readers of the key may compare it as
// text.
const wchar_t valueText[] = L"{9A23B481-2C70-409f-94D6-F6B9769B805E}";

enum class Owner { Nobody, Us, Someone };

// Whose the value of an open key is. An empty or missing value names nobody; anything that is
// not our class identifier (in any spelling) belongs to someone else.
Owner ValueOwner(HKEY key) {
    wchar_t text[128] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof text - sizeof(wchar_t);
    const LONG result =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    if (result == ERROR_FILE_NOT_FOUND)
        return Owner::Nobody;
    if (result != ERROR_SUCCESS)
        return Owner::Someone;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return size == 0 ? Owner::Nobody : Owner::Someone;
    if (text[0] == L'\0')
        return Owner::Nobody;
    CLSID named = {};
    if (CLSIDFromString(text, &named) == NOERROR && named == CLSID_DatagramSourceFilter)
        return Owner::Us;
    return Owner::Someone;
}

// Whether the filter's class is registered in the registry view of the other architecture.
// On 64-bit Windows the protocol key is one for both views while each view has its own class:
// the key stays while the other architecture's module is registered and still plays.
bool OtherArchitectureHasTheClass() {
    REGSAM otherView = KEY_WOW64_32KEY;
    if (sizeof(void*) == 4) {
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
            return false; // 32-bit Windows: one view only
        otherView = KEY_WOW64_64KEY;
    }
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_DatagramSourceFilter, clsid, 40);
    const std::wstring server =
        std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
    UniqueKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, server.c_str(), 0, KEY_QUERY_VALUE | otherView,
                         key.Put()) == ERROR_SUCCESS;
}

bool IsEmptyKey(HKEY key) {
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subkeys == 0 && values == 0;
}

bool RegisterSourceKey(const wchar_t* path) {
    UniqueKey key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    switch (ValueOwner(key.Get())) {
    case Owner::Us:
    case Owner::Nobody:
        ours = RegSetValueExW(key.Get(), valueName, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(valueText),
                              sizeof valueText) == ERROR_SUCCESS;
        break;
    case Owner::Someone:
        break;
    }
    return ours;
}

void UnregisterSourceKey(const wchar_t* path) {
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Put()) !=
        ERROR_SUCCESS)
        return;
    if (ValueOwner(key.Get()) == Owner::Us && !OtherArchitectureHasTheClass())
        RegDeleteValueW(key.Get(), valueName);
    const bool empty = IsEmptyKey(key.Get());
    // Closed before the key itself may be deleted.
    key.Reset();
    if (empty)
        RegDeleteKeyW(HKEY_CLASSES_ROOT, path);
}

} // namespace

bool RegisterProtocolKey() {
    bool all = true;
    for (const wchar_t* path : sourceKeys)
        all = RegisterSourceKey(path) && all;
    return all;
}

void UnregisterProtocolKey() {
    for (const wchar_t* path : sourceKeys)
        UnregisterSourceKey(path);
}
