// in_ravel.dll loaded as the player loads it: LoadLibrary, then winampGetInModule2. An
// instance made while no other is alive is a fresh load: a new GraphSession, an empty current
// address, a table the host has not filled.
#pragma once

#include <windows.h>

#include "WinampModules.h"

class PluginModule {
public:
    PluginModule();
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Null when the library or its export is missing.
    In_Module* operator->() const { return module; }
    In_Module* Get() const { return module; }
    HMODULE Library() const { return library; }

private:
    HMODULE library = nullptr;
    In_Module* module = nullptr;
};
