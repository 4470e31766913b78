// Registration of a module's COM servers (HKCR\CLSID keys) and of its filters with the filter
// mapper, over the module's template table.
#include "factory.h"

#include <ComPtr.h>
#include <Handles.h>

#include <uuids.h>

namespace {

// "CLSID\{...}" for a class identifier.
void ClassKeyName(const CLSID& clsid, WCHAR (&name)[48]) {
    lstrcpyW(name, L"CLSID\\");
    StringFromGUID2(clsid, name + 6, 48 - 6);
}

HRESULT SetStringValue(HKEY key, LPCWSTR valueName, LPCWSTR text) {
    DWORD bytes = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR));
    LONG error =
        RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    return HRESULT_FROM_WIN32(error);
}

// Deletes a key below parent with all its subkeys, each subkey before its parent.
LONG DeleteKeyTree(HKEY parent, LPCWSTR name) {
    UniqueKey key;
    LONG error = RegOpenKeyExW(parent, name, 0, KEY_READ | KEY_WRITE, key.Put());
    if (error != ERROR_SUCCESS)
        return error;
    WCHAR child[256];
    for (;;) {
        DWORD length = sizeof child / sizeof child[0];
        // Always the first subkey: each one found is deleted before the next is looked for.
        error = RegEnumKeyExW(key.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS)
            break;
        error = DeleteKeyTree(key.Get(), child);
        if (error != ERROR_SUCCESS)
            return error;
    }
    // Closed before the key itself is deleted.
    key.Reset();
    if (error != ERROR_NO_MORE_ITEMS)
        return error;
    return RegDeleteKeyW(parent, name);
}

// The mapper step of registration for every template with setup data. The mapper is created
// through IFilterMapper2, else through the older IFilterMapper.
HRESULT RegisterFilters(BOOL doRegister) {
    HRESULT initHr = CoInitialize(nullptr);
    HRESULT hr = S_OK;
    {
        ComPtr<IFilterMapper2> mapper2;
        ComPtr<IFilterMapper> mapper;
        hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, mapper2.PutVoid());
        if (FAILED(hr))
            hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper, mapper.PutVoid());
        if (SUCCEEDED(hr)) {
            for (int i = 0; i < g_cTemplates; i++) {
                const AMOVIESETUP_FILTER* setup = g_Templates[i].setupFilter;
                if (!setup)
                    continue;
                hr = mapper2 ? AMovieSetupRegisterFilter2(setup, mapper2.Get(), doRegister)
                             : AMovieSetupRegisterFilter(setup, mapper.Get(), doRegister);
                if (FAILED(hr))
                    break;
            }
        }
    }
    CoFreeUnusedLibraries();
    if (SUCCEEDED(initHr))
        CoUninitialize();
    return hr;
}

} // namespace

HRESULT AMovieSetupRegisterServer(const CLSID& clsid, LPCWSTR description, LPCWSTR path,
                                  LPCWSTR threadingModel, LPCWSTR serverType) {
    WCHAR keyName[48];
    ClassKeyName(clsid, keyName);

    UniqueKey classKey;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, classKey.Put(), nullptr);
    if (error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    HRESULT hr = SetStringValue(classKey.Get(), nullptr, description);
    if (FAILED(hr))
        return hr;
    UniqueKey serverKey;
    error = RegCreateKeyExW(classKey.Get(), serverType, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, serverKey.Put(), nullptr);
    if (error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    hr = SetStringValue(serverKey.Get(), nullptr, path);
    if (SUCCEEDED(hr))
        hr = SetStringValue(serverKey.Get(), L"ThreadingModel", threadingModel);
    return hr;
}

HRESULT AMovieSetupUnregisterServer(const CLSID& clsid) {
    WCHAR keyName[48];
    ClassKeyName(clsid, keyName);
    LONG error = DeleteKeyTree(HKEY_CLASSES_ROOT, keyName);
    if (error == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return HRESULT_FROM_WIN32(error);
}

HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
    // The wide path: a folder name that the ANSI code page cannot hold would come back with
    // question marks and register a server that does not exist.
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_hInst, path, MAX_PATH);
    if (length == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    // A path cut at the buffer's end would register a server that does not exist.
    if (length >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

    if (doRegister) {
        for (int i = 0; i < g_cTemplates; i++) {
            HRESULT hr =
                AMovieSetupRegisterServer(*g_Templates[i].clsid, g_Templates[i].name, path);
            if (FAILED(hr))
                return hr;
        }
        return RegisterFilters(TRUE);
    }

    HRESULT hr = RegisterFilters(FALSE);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < g_cTemplates; i++) {
        HRESULT keyHr = AMovieSetupUnregisterServer(*g_Templates[i].clsid);
        if (FAILED(keyHr) && SUCCEEDED(hr))
            hr = keyHr;
    }
    return hr;
}
