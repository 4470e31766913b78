#include "support.h"

#include "PluginModule.h"

PluginModule::PluginModule(Form form) {
    const char* file = form == Form::Wide ? "in_ravel.dll" : "ansi/in_ravel.dll";
    library = LoadLibraryA(test::BinPath(file).c_str());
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
