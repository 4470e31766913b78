// Loads the input plug-in, asks it for its module table, and owns the library and the
// hidden main window that the host hands to it.
#pragma once

#include "WinampModules.h"

#include <string>

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool Load(const std::string& path, std::string& error);
    In_Module* Module() const { return module; }
    HWND Window() const { return window; }
    HINSTANCE Library() const { return library; }

    // Handles the window messages of this thread.
    void PumpMessages();

private:
    HINSTANCE library = nullptr;
    HWND window = nullptr;
    In_Module* module = nullptr;
};

// in_ravel.dll beside player.exe.
std::string DefaultPluginPath();
