#include "PluginHost.h"

#include <cstdio>

namespace {

const char windowClass[] = "LumaplayPlayerHost";

} // namespace

std::string DefaultPluginPath() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n);
    size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    return folder + "in_ravel.dll";
}

bool PluginHost::Load(const std::string& path, std::string& error) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = windowClass;
    RegisterClassA(&wc);
    // Never shown: it stands in for the player's main window as owner of the plug-in's boxes.
    *window.Put() = CreateWindowExA(0, windowClass, "Lumaplay player", WS_OVERLAPPEDWINDOW, 0, 0,
                                    100, 100, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) {
        error = "cannot create the host window (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    *library.Put() = LoadLibraryA(path.c_str());
    if (!library) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    using GetModule = In_Module* (*)();
    auto get = reinterpret_cast<GetModule>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "winampGetInModule2")));
    if (!get) {
        error = path + " has no winampGetInModule2 export";
        return false;
    }
    module = get();
    if (!module) {
        error = path + ": winampGetInModule2 answered no module";
        return false;
    }
    // As the player from 5.3 on: the ANSI form and the wide one.
    if (!IsKnownModuleVersion(module->version)) {
        char versions[96];
        snprintf(versions, sizeof versions, ": module version 0x%X, this host speaks 0x%X and 0x%X",
                 unsigned(module->version), unsigned(IN_MODULE_VERSION),
                 unsigned(IN_MODULE_VERSION_WIDE));
        error = path + versions;
        module = nullptr;
        return false;
    }
    return true;
}

void PluginHost::PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
