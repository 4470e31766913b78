#include "support.h"

#include "PluginModule.h"

PluginModule::PluginModule() {
    library = LoadLibraryA(test::BinPath("in_ravel.dll").c_str());
    if (!library)
        return;
    using GetModule = In_Module* (*)();
    auto get = reinterpret_cast<GetModule>(
        reinterpret_cast<void*>(GetProcAddress(library, "winampGetInModule2")));
    if (get)
        module = get();
}

PluginModule::~PluginModule() {
    // The player calls Quit before it unloads a module.
    if (module)
        module->Quit();
    if (library)
        FreeLibrary(library);
}
