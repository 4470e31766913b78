// Loads the input plug-in, asks it for its module table, and owns the library and the
// hidden main window that the host hands to it.
#pragma once

#include "Handles.h"
#include "WinampModules.h"

#include <string>

class PluginHost {
public:
    PluginHost() = default;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool Load(const std::string& path, std::string& error);
    In_Module* Module() const { return module; }
    HWND Window() const { return window.Get(); }
    HINSTANCE Library() const { return library.Get(); }

    // Handles the window messages of this thread.
    void PumpMessages();

private:
    // Declared first, so freed last: the window the plug-in was handed goes before the plug-in.
    UniqueLibrary library;
    UniqueWindow window;
    In_Module* module = nullptr;
};

// in_ravel.dll beside player.exe.
std::string DefaultPluginPath();
