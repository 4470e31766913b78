// in_ravel.dll loaded as the player loads it: LoadLibrary, then winampGetInModule2. An
// instance made while no other is alive is a fresh load: a new GraphSession, an empty current
// address, a table the host has not filled. The tests that call the record's entries with char
// text load the ANSI form (bin/ansi/); both forms share every entry but the four text ones,
// whose wide form tests/in_ravel/forms_test.cpp and player.exe's tests exercise.
#pragma once

#include <windows.h>

#include "WinampModules.h"

class PluginModule {
public:
    enum class Form { Ansi, Wide };
    explicit PluginModule(Form form = Form::Ansi);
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
