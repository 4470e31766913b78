// Netspout.ax loaded into the test process, with its five exports at hand.
#pragma once

#include <windows.h>

#include <string>

class NetspoutModule {
public:
    NetspoutModule();
    ~NetspoutModule();
    NetspoutModule(const NetspoutModule&) = delete;
    NetspoutModule& operator=(const NetspoutModule&) = delete;

    // The four COM server exports were found, and no DllMain export.
    bool Ready() const;
    HMODULE Handle() const { return module; }
    // The module's full path, as the system reports it.
    std::wstring Path() const;

    HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
    HRESULT(STDAPICALLTYPE* registerServer)() = nullptr;
    HRESULT(STDAPICALLTYPE* unregisterServer)() = nullptr;
    // Found only if the module exported its entry point by name.
    BOOL(WINAPI* dllMain)(HINSTANCE, DWORD, LPVOID) = nullptr;

private:
    HMODULE module = nullptr;
};
