// The exports of every module built on the base-class layer (the two filter modules and the
// layer's test module), served by the layer's module code over the module's own template
// table. The module's module.cpp holds the table, the setup data and RegisterModuleExtras.
#include <factory.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(instance, reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return ModuleGetClassObject(clsid, riid, object);
}

STDAPI DllCanUnloadNow() {
    return ModuleCanUnloadNow();
}

STDAPI DllRegisterServer() {
    RegisterModuleExtras(TRUE);
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
    RegisterModuleExtras(FALSE);
    return AMovieDllRegisterServer2(FALSE);
}
