#include "support.h"

#include "NetspoutModule.h"

namespace {

template <class F> void Resolve(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

NetspoutModule::NetspoutModule() {
    module = LoadLibraryA(test::BinPath("Netspout.ax").c_str());
    if (!module)
        return;
    Resolve(module, "DllGetClassObject", getClassObject);
    Resolve(module, "DllCanUnloadNow", canUnloadNow);
    Resolve(module, "DllRegisterServer", registerServer);
    Resolve(module, "DllUnregisterServer", unregisterServer);
    Resolve(module, "DllMain", dllMain);
}

NetspoutModule::~NetspoutModule() {
    if (module)
        FreeLibrary(module);
}

bool NetspoutModule::Ready() const {
    // DllMain is the module's entry point, not an export.
    return module && getClassObject && canUnloadNow && registerServer && unregisterServer &&
           !dllMain;
}

std::wstring NetspoutModule::Path() const {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}
